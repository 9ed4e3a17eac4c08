# Alone on the screen, the JPEG picture is drawn as rukotool render decodes it, pixel for pixel.
execute_process(COMMAND ${TOOL} render ${WORK}/title/back.brm ${WORK}/back_rendered.png RESULT_VARIABLE failed)
execute_process(COMMAND ${TOOL} compare ${WORK}/back_rendered.png ${WORK}/expected_100.png RESULT_VARIABLE differ
                OUTPUT_VARIABLE report)
if(failed OR differ)
  message(FATAL_ERROR "the player's JPEG picture differs from rukotool render's: ${report}")
endif()
