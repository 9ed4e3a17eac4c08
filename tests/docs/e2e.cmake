# The documents: the reference pages must equal what the player's tables give (regenerate them
# with scripts/docs), the check that says so must catch a stale page, and the tutorial's title,
# made by following docs/tutorial.md, must play through both endings.
add_test(NAME docs_generated_pages
  COMMAND $<TARGET_FILE:rukotool> doc --check ${PROJECT_SOURCE_DIR}/docs)
add_test(NAME docs_tutorial
  COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:rukotool> -DPLAYER=$<TARGET_FILE:rukoplay>
          -DDOCS=${PROJECT_SOURCE_DIR}/docs -DEXPECTED=${CMAKE_CURRENT_LIST_DIR}/tutorial
          -DWORK=${CMAKE_CURRENT_BINARY_DIR}/docs/tutorial
          -P ${CMAKE_CURRENT_LIST_DIR}/run_tutorial.cmake)
add_test(NAME docs_freshness_check
  COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:rukotool> -DDOCS=${PROJECT_SOURCE_DIR}/docs
          -DWORK=${CMAKE_CURRENT_BINARY_DIR}/docs/freshness -P ${CMAKE_CURRENT_LIST_DIR}/run_doc_check.cmake)
add_test(NAME docs_scenario_examples
  COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:rukotool> -DDOCS=${PROJECT_SOURCE_DIR}/docs
          -DWORK=${CMAKE_CURRENT_BINARY_DIR}/docs/examples -P ${CMAKE_CURRENT_LIST_DIR}/run_scenario_examples.cmake)
