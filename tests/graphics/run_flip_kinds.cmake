# Plays tests/titles/flipkinds headless: each of the 38 transition kinds flips between the same
# two pictures over 1000 ms, and the screen half-way through each must be the frame
# `rukotool wipe` draws for that kind at that time. TOOL, PLAYER, TITLE and WORK are given.
cmake_minimum_required(VERSION 3.25)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN}\nstatus ${status}\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/src)
file(COPY ${TITLE}/main.rss DESTINATION ${WORK}/src)
file(COPY_FILE ${TITLE}/title.cfg ${WORK}/src/title.ini)
run(${TOOL} build ${WORK}/src -o ${WORK}/title --allow-missing) # the pictures are made afterwards
run(${TOOL} png 160x120 ${WORK}/a.png --fill 0x2040C0 --rect 10,10,70,50,0xFFFFFF --rect 90,60,60,50,0x00C0FF)
run(${TOOL} png 160x120 ${WORK}/b.png --fill 0x20A040 --rect 40,30,90,40,0x000000 --rect 5,80,40,30,0xC000C0)
run(${TOOL} image ${WORK}/a.png ${WORK}/title/a.brm)
run(${TOOL} image ${WORK}/b.png ${WORK}/title/b.brm)

# The first run finds when each flip starts; the second takes the pictures. A flip's clock starts
# in the frame after its command's (15 ms later), so its frame for 495 ms into the transition is
# drawn 510 ms after the command.
run(${PLAYER} --headless --until 60000 --save-dir ${WORK}/saves --dump-vars ${WORK}/vars.json ${WORK}/title)
file(READ ${WORK}/vars.json vars)
string(JSON starts GET "${vars}" starts)
string(STRIP "${starts}" starts)
string(REPLACE " " ";" starts "${starts}")
list(LENGTH starts count)
if(NOT count EQUAL 38)
  message(FATAL_ERROR "the title did not flip 38 times:\n${vars}")
endif()
set(play ${PLAYER} --headless --until 60000 --save-dir ${WORK}/saves)
set(kind 0)
foreach(start IN LISTS starts)
  math(EXPR kind "${kind} + 1")
  math(EXPR at "${start} + 510")
  list(APPEND play --snapshot-at ${at}:${WORK}/player_${kind}.png)
endforeach()
run(${play} ${WORK}/title)
set(differing "")
foreach(kind RANGE 1 38)
  run(${TOOL} wipe ${kind} ${WORK}/a.png ${WORK}/b.png --duration 1000 --at 495 ${WORK}/tool_${kind}.png)
  execute_process(COMMAND ${TOOL} compare ${WORK}/tool_${kind}.png ${WORK}/player_${kind}.png
                  RESULT_VARIABLE differ OUTPUT_VARIABLE report)
  if(differ)
    string(STRIP "${report}" report)
    string(APPEND differing "kind ${kind}: ${report}\n")
  endif()
endforeach()
if(differing)
  message(FATAL_ERROR "the player's flips differ from rukotool wipe half-way:\n${differing}")
endif()
