# See e2e.cmake. TOOL, FIXTURES and WORK are given. A fixture NAME.txt with NAME.args is dumped
# and compared with NAME.json; the dump of a film that does not load ends with status 1.
cmake_minimum_required(VERSION 3.25)
include(${FIXTURES}/../../titles/helpers.cmake)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(GLOB argument_files ${FIXTURES}/*.args)
foreach(args_file IN LISTS argument_files)
  get_filename_component(name ${args_file} NAME_WE)
  run(0 ${TOOL} film make ${FIXTURES}/${name}.txt ${WORK}/${name}.rmt)
  file(STRINGS ${args_file} args_line LIMIT_COUNT 1)
  separate_arguments(args UNIX_COMMAND "${args_line}")
  execute_process(COMMAND ${TOOL} film dump ${WORK}/${name}.rmt ${args} RESULT_VARIABLE status
                  OUTPUT_FILE ${WORK}/${name}.json ERROR_VARIABLE err)
  file(READ ${WORK}/${name}.json dumped)
  if(dumped MATCHES "\"error\": \"\"")
    set(wanted 0)
  else()
    set(wanted 1)
  endif()
  if(NOT status EQUAL wanted)
    message(FATAL_ERROR "film dump ${name}: status ${status}, expected ${wanted}\n${err}")
  endif()
  expect_same(${FIXTURES}/${name}.json ${WORK}/${name}.json)
  if(wanted EQUAL 0)
    # The text form makes the same film again.
    run(0 ${TOOL} film text ${WORK}/${name}.rmt)
    file(WRITE ${WORK}/${name}.again.txt "${last_output}")
    run(0 ${TOOL} film make ${WORK}/${name}.again.txt ${WORK}/${name}.again.rmt)
    expect_same(${WORK}/${name}.rmt ${WORK}/${name}.again.rmt)
  endif()
endforeach()

# A key the version lacks is refused with its line, and nothing is written.
run(2 ${TOOL} film make ${FIXTURES}/bad_key.txt ${WORK}/bad.rmt)
if(NOT last_error MATCHES "bad_key.txt:3: version 104 has no StartZoomY" OR EXISTS ${WORK}/bad.rmt)
  message(FATAL_ERROR "film make bad_key.txt: ${last_error}")
endif()
