# An 80 × 60 MPEG-1 video elementary stream made by the ffmpeg program (2 s at 25 frames a second,
# no pack headers): `rukotool media` reads it under every movie extension, and
# tests/titles/movie_es plays it as "es.mpg" and "es.m1v" headless: its length is 2000 ms, its end
# event comes then, and the screen shows the frame `rukotool movie` shows at that time. TOOL,
# PLAYER, FFMPEG, TITLE and WORK are given.
cmake_minimum_required(VERSION 3.25)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN}\nstatus ${status}\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
  set(last_error "${err}" PARENT_SCOPE)
endfunction()

if(NOT FFMPEG)
  message(FATAL_ERROR "the ffmpeg program is needed (scripts/setup installs it)")
endif()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/src)
file(GLOB sources ${TITLE}/*.rss)
file(COPY ${sources} DESTINATION ${WORK}/src)
file(COPY_FILE ${TITLE}/title.cfg ${WORK}/src/title.ini)
run(${TOOL} build ${WORK}/src -o ${WORK}/title --allow-missing) # the movie is made afterwards
run(${FFMPEG} -v error -f lavfi -i testsrc=size=80x60:rate=25 -t 2 -c:v mpeg1video -f mpeg1video
    -y ${WORK}/es.m1v)
file(READ ${WORK}/es.m1v head LIMIT 4 HEX)
if(NOT head STREQUAL "000001b3")
  message(FATAL_ERROR "ffmpeg did not write a bare sequence header: ${head}")
endif()

foreach(extension m1v mpg mpeg avi wmv asf)
  file(COPY_FILE ${WORK}/es.m1v ${WORK}/es.${extension})
  run(${TOOL} media ${WORK}/es.${extension})
  if(NOT last_output MATCHES "video mpegvideo" OR NOT last_output MATCHES "size 80 x 60"
     OR NOT last_output MATCHES "video length 2000 ms")
    message(FATAL_ERROR "rukotool media es.${extension}:\n${last_output}")
  endif()
endforeach()
file(COPY_FILE ${WORK}/es.m1v ${WORK}/title/es.m1v)
file(COPY_FILE ${WORK}/es.m1v ${WORK}/title/es.mpg)

# The first run finds the start times; they do not change, so the second takes the snapshots
# 1020 ms into each movie, away from a frame change.
run(${PLAYER} --headless --until 6000 --save-dir ${WORK}/saves --dump-vars ${WORK}/vars.json ${WORK}/title)
file(READ ${WORK}/vars.json vars)
foreach(name mpgStart mpgEnd mpgLength m1vStart m1vEnd m1vLength)
  string(JSON ${name} GET "${vars}" ${name})
endforeach()
foreach(movie mpg m1v)
  math(EXPR took "${${movie}End} - ${${movie}Start}")
  if(NOT ${movie}Length EQUAL 2000 OR took LESS 2000 OR took GREATER 2100)
    message(FATAL_ERROR "es.${movie}: length ${${movie}Length} ms, ended ${took} ms after its start\n${vars}")
  endif()
endforeach()
math(EXPR mpgShot "${mpgStart} + 1020")
math(EXPR m1vShot "${m1vStart} + 1020")
run(${PLAYER} --headless --until 6000 --save-dir ${WORK}/saves --snapshot-at ${mpgShot}:${WORK}/mpg.png
    --snapshot-at ${m1vShot}:${WORK}/m1v.png ${WORK}/title)
run(${TOOL} movie ${WORK}/es.m1v --at 1020 ${WORK}/tool.png)
foreach(movie mpg m1v)
  run(${TOOL} compare ${WORK}/tool.png ${WORK}/${movie}.png)
endforeach()
