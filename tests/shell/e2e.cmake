# The boxes title (boxtitle/: coloured boxes that count clicks and save, a message window with
# ruby), built into the build folder for the runs below and the game-controller test.
set(boxtitle ${CMAKE_CURRENT_BINARY_DIR}/boxtitle)
set(boxtitle_staging ${CMAKE_CURRENT_BINARY_DIR}/boxtitle-sources)
file(GLOB boxtitle_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/boxtitle/*)
add_custom_command(OUTPUT ${boxtitle}/ruko.rpb
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${boxtitle_staging}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_CURRENT_LIST_DIR}/boxtitle ${boxtitle_staging}
  # The click of a box: made here, so the sources hold no sound file.
  COMMAND rukotool tone ${boxtitle_staging}/click.wav --ms 120 --hz 880
  COMMAND rukotool build ${boxtitle_staging} -o ${boxtitle}
  DEPENDS rukotool ${boxtitle_sources}
  COMMENT "Building the boxes title of the player's tests"
  VERBATIM)
add_custom_target(boxtitle ALL DEPENDS ${boxtitle}/ruko.rpb)

# End-to-end runs of the player: the single-copy guard, the window under Xvfb against the
# headless picture, repeatable headless frames, the command line's answers, the end by a signal
# and by a lost display; the settings dialog on its game.ini.
foreach(case second_copy window_matches_headless test_pattern_is_repeatable command_line
             signals_end_in_order display_lost audio_out config_dialog message_boxes damaged_inputs message_box_window)
  add_test(NAME rukoplay_${case}
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/player_e2e.sh ${case} $<TARGET_FILE:rukoplay>
            ${CMAKE_CURRENT_BINARY_DIR}/player_e2e_${case} ${boxtitle}
            $<TARGET_FILE:rukotool>)
  set_tests_properties(rukoplay_${case} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
endforeach()

# The display: the screenshot key against --snapshot-at, full screen there and back under a
# window manager (skipped without Xvfb, Openbox and xdotool).
foreach(case screenshot_key fullscreen_round_trip)
  add_test(NAME rukoplay_display_${case}
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/display_e2e.sh ${case} $<TARGET_FILE:rukoplay>
            ${CMAKE_CURRENT_BINARY_DIR}/display_e2e_${case})
  set_tests_properties(rukoplay_display_${case} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
endforeach()
