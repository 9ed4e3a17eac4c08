# The demo title (built into build/<preset>/demo/title) played headless through both endings with
# scripted input; see run_demo.cmake. scripts/demo-goldens rewrites what it compares against.
find_program(FFMPEG ffmpeg REQUIRED)
add_test(NAME demo_play
  COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:rukotool> -DPLAYER=$<TARGET_FILE:rukoplay>
          -DFFMPEG=${FFMPEG} -DTITLE=${PROJECT_BINARY_DIR}/demo/title -DEXPECTED=${CMAKE_CURRENT_LIST_DIR}
          -DWORK=${CMAKE_CURRENT_BINARY_DIR}/demo_play
          -P ${CMAKE_CURRENT_LIST_DIR}/run_demo.cmake)
