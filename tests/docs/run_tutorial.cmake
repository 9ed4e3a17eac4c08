# Follows docs/tutorial.md as a reader would: copies the title's sources, runs the tutorial's
# shell lines that call rukotool (the pictures, the sounds, the build) in WORK, and plays the
# title headless twice over one save folder:
#   1. first.input: save at the choice, the park, load, home (both endings); the
#      picture at the choice and at the park's ending must equal choice.png and park.png;
#   2. the tutorial's own headless run with its input script (its "input" block): the park
#      again, with the endings of the first run remembered.
# The variables each run leaves must equal run1.json and run2.json. Every "rss" and "ini"
# block of the tutorial must be a part of one of the title's files, so the text shows what the
# title holds. TOOL, PLAYER, DOCS, EXPECTED and WORK are given; -DUPDATE=1 writes the expected
# files from this run.
cmake_minimum_required(VERSION 3.25)

function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${WORK} RESULT_VARIABLE status
                  OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT err STREQUAL "")
    message(FATAL_ERROR "${ARGN}\nstatus ${status}\n${out}\n${err}")
  endif()
endfunction()

function(expect_same expected actual)
  if(UPDATE)
    file(COPY_FILE ${actual} ${expected})
    return()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${expected} ${actual} RESULT_VARIABLE differ)
  if(differ)
    file(READ ${actual} got)
    message(FATAL_ERROR "${actual} differs from ${expected}; got:\n${got}")
  endif()
endfunction()

function(expect_picture expected actual)
  if(UPDATE)
    file(COPY_FILE ${actual} ${expected})
    return()
  endif()
  execute_process(COMMAND ${TOOL} compare ${expected} ${actual} RESULT_VARIABLE differ
                  OUTPUT_VARIABLE report ERROR_VARIABLE report)
  if(differ)
    message(FATAL_ERROR "the picture differs from ${expected} (this run: ${actual}): ${report}")
  endif()
endfunction()

# Save at the choice, the park, load, home: both endings, in a fresh save folder.
macro(play_both_endings)
  run(${PLAYER} --headless --until 30000 --input ${EXPECTED}/first.input --save-dir ${WORK}/saves
      --dump-vars ${WORK}/run1.json --snapshot-at 6405:${WORK}/choice.png
      --snapshot-at 9000:${WORK}/park.png ${WORK}/mygame)
  expect_same(${EXPECTED}/run1.json ${WORK}/run1.json)
  expect_picture(${EXPECTED}/choice.png ${WORK}/choice.png)
  expect_picture(${EXPECTED}/park.png ${WORK}/park.png)
endmacro()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
# Saves and settings stay in the work folder: the user's would be shared with every other run.
set(ENV{XDG_DATA_HOME} ${WORK}/data)
set(ENV{XDG_CONFIG_HOME} ${WORK}/config)
file(COPY ${DOCS}/tutorial/ DESTINATION ${WORK}/mytitle)

# The tutorial's fenced blocks, by their info string, line by line (';', '[' and ']' are kept
# out of CMake's list splitting while the lines are cut apart).
file(READ ${DOCS}/tutorial.md markdown)
string(REPLACE ";" "<semicolon>" markdown "${markdown}")
string(REPLACE "[" "<open>" markdown "${markdown}")
string(REPLACE "]" "<close>" markdown "${markdown}")
string(REPLACE "\n" ";" lines "${markdown}")
file(GLOB title_files ${DOCS}/tutorial/*)
set(kind "")
set(played FALSE)
foreach(line IN LISTS lines)
  string(REPLACE "<semicolon>" ";" line "${line}")
  string(REPLACE "<open>" "[" line "${line}")
  string(REPLACE "<close>" "]" line "${line}")
  if(kind STREQUAL "")
    if(line MATCHES "^```(sh|rss|ini|input)$")
      set(kind ${CMAKE_MATCH_1})
      set(block "")
    endif()
  elseif(line STREQUAL "```")
    if(kind STREQUAL "input")
      # The text says to keep it as park.input.
      file(WRITE ${WORK}/park.input "${block}")
    elseif(NOT kind STREQUAL "sh")
      # What the text shows is a part of one of the title's files.
      set(found FALSE)
      foreach(file IN LISTS title_files)
        file(READ ${file} text)
        string(FIND "${text}" "${block}" at)
        if(at GREATER -1)
          set(found TRUE)
        endif()
      endforeach()
      if(NOT found)
        message(FATAL_ERROR "docs/tutorial.md shows text that no file of docs/tutorial/ holds:\n${block}")
      endif()
    endif()
    set(kind "")
  elseif(kind STREQUAL "sh")
    # The reader's commands: rukotool calls, the folders they write to, and the headless run
    # (after the run that plays both endings, over the same saves).
    if(line MATCHES "^rukotool (.*)$")
      separate_arguments(args UNIX_COMMAND "${CMAKE_MATCH_1}")
      run(${TOOL} ${args})
    elseif(line MATCHES "^mkdir -p ([A-Za-z0-9_./-]+)$")
      file(MAKE_DIRECTORY ${WORK}/${CMAKE_MATCH_1})
    elseif(line MATCHES "^rukoplay (--headless .*)$")
      separate_arguments(args UNIX_COMMAND "${CMAKE_MATCH_1}")
      play_both_endings()
      run(${PLAYER} --until 30000 ${args})
      set(played TRUE)
    endif()
  else()
    string(APPEND block "${line}\n")
  endif()
endforeach()
if(NOT played)
  message(FATAL_ERROR "docs/tutorial.md has no headless run of the title")
endif()
expect_same(${EXPECTED}/run2.json ${WORK}/vars.json)
