# The installed layout (cmake --install into a temporary prefix) and the man pages against --help.
add_test(NAME packaging_install
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/install.sh ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR}
          ${CMAKE_CURRENT_BINARY_DIR}/packaging_install)
set_tests_properties(packaging_install PROPERTIES TIMEOUT 120)
add_test(NAME packaging_manpage_rukoplay
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/manpage.sh $<TARGET_FILE:rukoplay> ${PROJECT_SOURCE_DIR}/packaging/man/rukoplay.1)
add_test(NAME packaging_manpage_rukotool
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/manpage.sh $<TARGET_FILE:rukotool> ${PROJECT_SOURCE_DIR}/packaging/man/rukotool.1
          --commands)
# The start window of a player started with no title (headless with --start-window).
add_test(NAME packaging_start_window
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/startwindow.sh $<TARGET_FILE:rukoplay> $<TARGET_FILE:rukotool>
          ${PROJECT_BINARY_DIR}/demo/title ${CMAKE_CURRENT_BINARY_DIR}/packaging_start_window)
set_tests_properties(packaging_start_window PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
