# rukotool translate on titles built by the tools: a small title of awkward texts (edges/) and
# the tutorial's title, which docs_tutorial builds. Each script says what it checks.
add_test(NAME translate_edges
  COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:rukotool> -DPLAYER=$<TARGET_FILE:rukoplay>
          -DHERE=${CMAKE_CURRENT_LIST_DIR} -DWORK=${CMAKE_CURRENT_BINARY_DIR}/translate/edges
          -P ${CMAKE_CURRENT_LIST_DIR}/run_edges.cmake)
add_test(NAME translate_refusals
  COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:rukotool> -DHERE=${CMAKE_CURRENT_LIST_DIR}
          -DWORK=${CMAKE_CURRENT_BINARY_DIR}/translate/refusals -P ${CMAKE_CURRENT_LIST_DIR}/run_refusals.cmake)
add_test(NAME translate_tutorial
  COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:rukotool> -DPLAYER=$<TARGET_FILE:rukoplay>
          -DHERE=${CMAKE_CURRENT_LIST_DIR} -DTITLE=${CMAKE_CURRENT_BINARY_DIR}/docs/tutorial/mygame
          -DINPUT=${PROJECT_SOURCE_DIR}/tests/docs/tutorial/first.input
          -DWORK=${CMAKE_CURRENT_BINARY_DIR}/translate/tutorial -P ${CMAKE_CURRENT_LIST_DIR}/run_tutorial.cmake)
# The tutorial's title is the one docs_tutorial builds by following the tutorial.
set_tests_properties(docs_tutorial PROPERTIES FIXTURES_SETUP tutorial_title)
set_tests_properties(translate_tutorial PROPERTIES FIXTURES_REQUIRED tutorial_title)
