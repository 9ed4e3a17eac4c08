# Builds and plays one component title (see e2e.cmake). TOOL, PLAYER, TITLE and WORK are given,
# SERVER may be.
# With -DUPDATE=1 the expected files are written from this run instead of compared.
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

function(expect_same expected actual what)
  if(UPDATE)
    file(COPY_FILE ${actual} ${expected})
    return()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${expected} ${actual} RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "${what} differs from ${expected} (this run: ${actual})")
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

set(args --headless --until 3000 --save-dir ${WORK}/saves --dump-vars ${WORK}/vars.json)
if(EXISTS ${TITLE}/input.txt)
  list(APPEND args --input ${TITLE}/input.txt)
endif()
# The seed of the run's random sources, when the title gives one ("seed.txt").
if(EXISTS ${TITLE}/seed.txt)
  file(STRINGS ${TITLE}/seed.txt seed LIMIT_COUNT 1)
  list(APPEND args --seed ${seed})
endif()
# The text log, checked when the title has "expected_text.log".
if(EXISTS ${TITLE}/expected_text.log)
  list(APPEND args --text-log ${WORK}/text.log)
endif()
file(GLOB pictures ${TITLE}/expected_*.png)
foreach(picture IN LISTS pictures)
  get_filename_component(base ${picture} NAME_WE)
  string(REPLACE "expected_" "" ms ${base})
  list(APPEND args --snapshot-at ${ms}:${WORK}/${base}.png)
endforeach()
# With SERVER (the loopserve tool) the player runs beside a loopback HTTP server whose address
# the title reads from its "url.txt"; no proxy of the environment stands between them.
set(launcher)
if(SERVER)
  set(launcher ${SERVER} ${WORK}/title/url.txt --)
  foreach(proxy http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY)
    unset(ENV{${proxy}})
  endforeach()
endif()
run(${TITLE}/expected.err ${launcher} ${PLAYER} ${args} ${WORK}/title)

# Pictures compare by pixels: exactly, unless "expected_<ms>.tolerance" gives the largest
# difference allowed per colour channel (its first word) and why.
function(expect_picture expected actual)
  if(UPDATE)
    file(COPY_FILE ${actual} ${expected})
    return()
  endif()
  set(tolerance 0)
  string(REGEX REPLACE "\\.png$" ".tolerance" tolerance_file ${expected})
  if(EXISTS ${tolerance_file})
    file(READ ${tolerance_file} text)
    string(REGEX MATCH "^[0-9]+" tolerance "${text}")
  endif()
  execute_process(COMMAND ${TOOL} compare ${expected} ${actual} --tolerance ${tolerance}
                  RESULT_VARIABLE differ OUTPUT_VARIABLE report ERROR_VARIABLE report)
  if(differ)
    message(FATAL_ERROR "the picture differs from ${expected} (this run: ${actual}): ${report}")
  endif()
endfunction()

expect_same(${TITLE}/expected.json ${WORK}/vars.json "the variables")
if(EXISTS ${TITLE}/expected_text.log)
  expect_same(${TITLE}/expected_text.log ${WORK}/text.log "the text log")
endif()
foreach(picture IN LISTS pictures)
  get_filename_component(base ${picture} NAME)
  expect_picture(${picture} ${WORK}/${base})
endforeach()
# Further checks of what the run left behind (files the title wrote).
if(EXISTS ${TITLE}/check.cmake)
  include(${TITLE}/check.cmake)
endif()
