# Builds one title of this folder into ${WORK}/title as its test plays it: rukotool build, then
# the title's prepare.cmake when there (run with TITLE and WORK). TOOL, TITLE and WORK are given.
# Included by run_title.cmake; scripts/damage-sweep runs it alone (cmake -P).
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/helpers.cmake)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
if(EXISTS ${TITLE}/prepare.cmake)
  # Files that prepare.cmake adds are missing at build time: warnings, not errors.
  run(0 ${TOOL} build ${TITLE} -o ${WORK}/title --allow-missing)
else()
  run(0 ${TOOL} build ${TITLE} -o ${WORK}/title)
  if(NOT last_error STREQUAL "")
    message(FATAL_ERROR "${TOOL} build ${TITLE}\nunexpected messages:\n${last_error}")
  endif()
endif()
# A title may add files no source makes.
if(EXISTS ${TITLE}/prepare.cmake)
  include(${TITLE}/prepare.cmake)
endif()
