# Compiles SOURCE, dumps the page (with numbers, and with --names), compiles each dump and expects
# the same bytes (see e2e.cmake). TOOL, SOURCE and WORK are given.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/helpers.cmake)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/first)
get_filename_component(name ${SOURCE} NAME_WE)
run(0 ${TOOL} compile ${SOURCE} -o ${WORK}/first)
foreach(form numbers names)
  set(option "")
  if(form STREQUAL "names")
    set(option --names)
  endif()
  file(MAKE_DIRECTORY ${WORK}/${form})
  execute_process(COMMAND ${TOOL} dump ${option} ${WORK}/first/${name}.rsb OUTPUT_FILE ${WORK}/${form}/${name}.rss
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dump ${option} failed with status ${status}")
  endif()
  run(0 ${TOOL} compile ${WORK}/${form}/${name}.rss -o ${WORK}/${form}/out)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/first/${name}.rsb ${WORK}/${form}/out/${name}.rsb
                  RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "the page compiled from its dump differs; the dump is ${WORK}/${form}/${name}.rss")
  endif()
endforeach()
# The source names properties; the dump with --names writes them back.
file(READ ${WORK}/names/${name}.rss named)
if(NOT named MATCHES "GetProp\\(\"box\", PR_LEFT\\)")
  message(FATAL_ERROR "dump --names wrote no property name:\n${named}")
endif()
