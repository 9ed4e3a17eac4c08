# Builds one component title into ${WORK}/title as its test plays it (see e2e.cmake): its
# sources with "title.cfg" as "title.ini", then its "prepare.cmake" (run with TOOL, TITLE and
# WORK). Included by run_components_title.cmake; scripts/damage-sweep runs it alone (cmake -P).
cmake_minimum_required(VERSION 3.25)

# Runs a program that must succeed; its messages must equal `expected_err` (a file, or none).
function(run expected_err)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  # A title that ends on an error ends a headless run with status 1 (expected.status).
  set(wanted_status 0)
  if(expected_err AND EXISTS ${TITLE}/expected.status)
    file(STRINGS ${TITLE}/expected.status wanted_status LIMIT_COUNT 1)
  endif()
  if(NOT status EQUAL wanted_status)
    message(FATAL_ERROR "${ARGN}\nstatus ${status}\n${out}\n${err}")
  endif()
  set(wanted "")
  if(expected_err AND EXISTS ${expected_err})
    file(READ ${expected_err} wanted)
  endif()
  if(NOT err STREQUAL wanted)
    message(FATAL_ERROR "${ARGN}\nunexpected messages:\n${err}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/src)
file(GLOB sources ${TITLE}/*.rss)
file(COPY ${sources} DESTINATION ${WORK}/src)
file(COPY_FILE ${TITLE}/title.cfg ${WORK}/src/title.ini)
# Files come from prepare.cmake after the build: missing ones are only warnings here.
execute_process(COMMAND ${TOOL} build ${WORK}/src -o ${WORK}/title --allow-missing RESULT_VARIABLE status
                ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the build failed:\n${err}")
endif()
# Files no source makes (the title's "prepare.cmake", run with TOOL, TITLE and WORK).
if(EXISTS ${TITLE}/prepare.cmake)
  include(${TITLE}/prepare.cmake)
endif()
