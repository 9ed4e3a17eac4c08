# Builds and plays one component title (see e2e.cmake). TOOL, PLAYER, TITLE and WORK are given,
# SERVER may be.
# With -DUPDATE=1 the expected files are written from this run instead of compared.
cmake_minimum_required(VERSION 3.25)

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

include(${CMAKE_CURRENT_LIST_DIR}/build_components_title.cmake)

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
