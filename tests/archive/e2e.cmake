# rukotool's archive commands end to end: pack → extract gives the tree back byte for byte (also
# from a standalone title), members whose CRC-32 does not match are named, damaged or escaping
# archives are refused without writing outside the target folder; the player finds its project
# in a title folder and in a standalone title.
foreach(case roundtrip standalone damaged crc escape player)
  add_test(NAME rukotool_archive_${case}
    COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:rukotool> -DPLAYER=$<TARGET_FILE:rukoplay> -DCASE=${case}
            -DWORK=${CMAKE_CURRENT_BINARY_DIR}/archive_e2e_${case}
            -P ${CMAKE_CURRENT_LIST_DIR}/archive_e2e.cmake)
endforeach()

# Titles played from archives of the older versions 0, 100 and 101.
add_executable(oldarchive ${CMAKE_CURRENT_LIST_DIR}/tool/oldarchive.cpp)
target_include_directories(oldarchive PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(oldarchive PRIVATE ruko_io ZLIB::ZLIB)
add_test(NAME title_archive_versions
  COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:rukotool> -DPLAYER=$<TARGET_FILE:rukoplay>
          -DOLDARCHIVE=$<TARGET_FILE:oldarchive> -DTITLES=${PROJECT_SOURCE_DIR}/tests/titles
          -DWORK=${CMAKE_CURRENT_BINARY_DIR}/archive_versions -P ${CMAKE_CURRENT_LIST_DIR}/run_old_archives.cmake)
