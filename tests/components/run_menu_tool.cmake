# rukotool menu (see e2e.cmake). TOOL, TITLE (the preview-menu title, for its menu texts) and
# WORK are given. Texts make files whose text form makes the same bytes again, in the XML form
# and in the record form of every version; keys a form lacks are refused with their line.
cmake_minimum_required(VERSION 3.25)
include(${TITLE}/../helpers.cmake)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

function(round_trip text out)
  run(0 ${TOOL} menu make ${text} ${out} ${ARGN})
  run(0 ${TOOL} menu text ${out})
  set(first "${last_output}")
  file(WRITE ${out}.txt "${first}")
  run(0 ${TOOL} menu make ${out}.txt ${out}.again ${ARGN})
  expect_same(${out} ${out}.again)
  run(0 ${TOOL} menu text ${out}.again)
  if(NOT last_output STREQUAL first)
    message(FATAL_ERROR "menu text ${out}.again differs:\n${last_output}")
  endif()
endfunction()

round_trip(${TITLE}/menu.txt ${WORK}/menu.xml)
foreach(version 100 101 102 103 104 105 106 150 200)
  round_trip(${TITLE}/old.txt ${WORK}/old${version}.pmf --record ${version})
endforeach()
# The newest record version takes every key the record form has.
file(READ ${TITLE}/menu.txt text)
string(REGEX REPLACE "DownOnPrevRepeat [01]\n" "" text "${text}")
file(WRITE ${WORK}/record.txt "${text}")
round_trip(${WORK}/record.txt ${WORK}/record.pmf --record 200)

# Refused: the line named, nothing written.
set(cases
  "Width 10\nbutton\nGroup 1\n|--record 103|bad.txt:3: version 103 has no Group"
  "button\nCapMaskLevel 3\n|--record 200|bad.txt:2: the record form has no CapMaskLevel"
  "BGFile \"a\"\n|--record 150|bad.txt:1: the record form has no BGFile"
  "button\nColour 1\n||bad.txt:2: unknown key 'Colour'"
  "Version 150\n||bad.txt:1: the XML form has version 200 or later"
  "button\nCapMask 2\n||bad.txt:2: '2' is outside 0..1")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 body)
  list(GET parts 1 option)
  list(GET parts 2 wanted)
  separate_arguments(option UNIX_COMMAND "${option}")
  file(WRITE ${WORK}/bad.txt "${body}")
  file(REMOVE ${WORK}/bad.out)
  run(2 ${TOOL} menu make ${WORK}/bad.txt ${WORK}/bad.out ${option})
  if(NOT last_error MATCHES "${wanted}" OR EXISTS ${WORK}/bad.out)
    message(FATAL_ERROR "menu make of '${body}': ${last_error}")
  endif()
endforeach()
