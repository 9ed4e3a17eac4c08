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
