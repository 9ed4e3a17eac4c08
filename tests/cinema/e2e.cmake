# rukotool film: every fixture's text is made into a film, dumped with its options and compared
# with the values derived by hand; its text form makes the same bytes again.
add_test(NAME rukotool_film
  COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:rukotool> -DFIXTURES=${CMAKE_CURRENT_LIST_DIR}/fixtures
          -DWORK=${CMAKE_CURRENT_BINARY_DIR}/film_e2e -P ${CMAKE_CURRENT_LIST_DIR}/run_film_dumps.cmake)
