# Builds tests/titles/movie with the movies makemedia writes, plays it headless and checks what it
# left: the variables (expected.json), the frame each --snapshot-at picture shows where each movie
# lies (the frame due at that time, overlay or not, also after a repeat), and that each second's
# click of every movie sounds within one movie frame (40 ms) of the picture that second begins
# with. `rukotool movie` shows the same frames from the files. TOOL, PLAYER, MAKEMEDIA,
# AUDIOCHECK, MOVIECHECK, FFMPEG (may be FFMPEG_PROGRAM-NOTFOUND), TITLE and WORK are given.
cmake_minimum_required(VERSION 3.25)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN}\nstatus ${status}\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
  set(last_error "${err}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/src)
file(GLOB sources ${TITLE}/*.rss)
file(COPY ${sources} DESTINATION ${WORK}/src)
file(COPY_FILE ${TITLE}/title.cfg ${WORK}/src/title.ini)
run(${TOOL} build ${WORK}/src -o ${WORK}/title --allow-missing) # the movies are made afterwards
# 75 frames of 160 × 120 at 25 a second (3 s), a click at 0, 1 and 2 s.
set(movies mpeg1 clip.mpg wmv2 clip.wmv avi clip.avi theora clip.ogv)
while(movies)
  list(POP_FRONT movies kind file)
  run(${MAKEMEDIA} movie ${kind} ${WORK}/title/${file})
endwhile()
file(WRITE ${WORK}/title/bad.mpg "not a movie at all, only words where its pictures should be")

# The frame a picture shows where a movie lies at (x, y).
function(frame_in png x y out)
  run(${MOVIECHECK} frame ${png} ${x} ${y} 160 120)
  string(STRIP "${last_output}" got)
  set(${out} ${got} PARENT_SCOPE)
endfunction()

# The files alone: `rukotool movie --at MS` shows the frame that starts last at or before MS;
# frames start 40 ms apart from the first (which a sound encoder's delay may put a little after 0).
# first_<file> is where that first frame starts.
function(tool_frame file ms number start)
  run(${TOOL} movie ${WORK}/title/${file} --at ${ms} ${WORK}/${file}.${ms}.png)
  string(REGEX MATCH "frame at ([0-9]+) ms" found "${last_output}")
  set(${start} ${CMAKE_MATCH_1} PARENT_SCOPE)
  frame_in(${WORK}/${file}.${ms}.png 0 0 shown)
  set(${number} ${shown} PARENT_SCOPE)
endfunction()
foreach(file clip.mpg clip.wmv clip.avi clip.ogv)
  tool_frame(${file} 0 frame first)
  if(NOT frame EQUAL 0 OR first GREATER 50)
    message(FATAL_ERROR "rukotool movie ${file} --at 0 shows frame ${frame} from ${first} ms")
  endif()
  set(first_${file} ${first})
  foreach(ms 1020 2025 500 2999)
    tool_frame(${file} ${ms} frame start)
    math(EXPR due "(${ms} - ${first}) / 40")
    math(EXPR due_start "${first} + ${due} * 40")
    if(NOT frame EQUAL due OR NOT start EQUAL due_start)
      message(FATAL_ERROR "rukotool movie ${file} --at ${ms} shows frame ${frame} from ${start} ms, not ${due}")
    endif()
  endforeach()
  run(${TOOL} media ${WORK}/title/${file})
  if(NOT last_output MATCHES "size 160 x 120")
    message(FATAL_ERROR "rukotool media ${file}:\n${last_output}")
  endif()
endforeach()
execute_process(COMMAND ${TOOL} movie ${WORK}/title/bad.mpg --at 0 ${WORK}/bad.png RESULT_VARIABLE status
                ERROR_VARIABLE err)
if(status EQUAL 0 OR EXISTS ${WORK}/bad.png)
  message(FATAL_ERROR "rukotool movie took a damaged movie")
endif()

# The start times are those of the frames the commands ran in (expected.json); the snapshots lie
# 1020, 2025 and (for the repeating movie, in its second round) 3540 ms after them, away from
# frame changes, so exactly one frame is due: the one the file shows at that time of the movie.
file(READ ${TITLE}/expected.json expected)
foreach(name mpegStart wmvStart aviStart oggStart)
  string(JSON ${name} GET "${expected}" ${name})
endforeach()
# Each shot: file, start, x, y, time after the start, time into the movie.
set(shots clip.mpg:${mpegStart}:0:0:1020:1020 clip.mpg:${mpegStart}:0:0:2025:2025
          clip.wmv:${wmvStart}:160:0:1020:1020 clip.wmv:${wmvStart}:160:0:2025:2025
          clip.avi:${aviStart}:0:120:1020:1020 clip.avi:${aviStart}:0:120:3540:540
          clip.ogv:${oggStart}:160:120:1020:1020)
set(play ${PLAYER} --headless --until 16000 --save-dir ${WORK}/saves --dump-vars ${WORK}/vars.json
         --audio-out ${WORK}/out.wav)
foreach(shot IN LISTS shots)
  string(REPLACE ":" "_" tag "${shot}")
  string(REPLACE ":" ";" shot "${shot}")
  list(GET shot 1 start)
  list(GET shot 4 offset)
  math(EXPR at "${start} + ${offset}")
  list(APPEND play --snapshot-at ${at}:${WORK}/${tag}.png)
endforeach()
run(${play} ${WORK}/title)
if(NOT last_error MATCHES "サウンドデータが不正です")
  message(FATAL_ERROR "the damaged movie was not reported:\n${last_error}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${TITLE}/expected.json ${WORK}/vars.json
                RESULT_VARIABLE differ)
if(differ)
  file(READ ${WORK}/vars.json got)
  message(FATAL_ERROR "the variables differ from ${TITLE}/expected.json; got:\n${got}")
endif()
foreach(shot IN LISTS shots)
  string(REPLACE ":" "_" tag "${shot}")
  string(REPLACE ":" ";" shot "${shot}")
  list(GET shot 0 file)
  list(GET shot 2 x)
  list(GET shot 3 y)
  list(GET shot 5 movie_ms)
  tool_frame(${file} ${movie_ms} wanted start)
  frame_in(${WORK}/${tag}.png ${x} ${y} shown)
  if(NOT shown EQUAL wanted)
    message(FATAL_ERROR "${file}: ${tag}.png shows frame ${shown}, not ${wanted}")
  endif()
endforeach()

# Each click: the output frame of game time `ms` is floor(ms × 44.1). A second's click is due where
# that second's first picture starts; where the encoders put the sound off from the pictures
# (WMA in ASF: its priming delay), where ffmpeg's own decode of the file has the click.
foreach(case clip.mpg:${mpegStart}:0:1:2 clip.wmv:${wmvStart}:0:1:2 clip.avi:${aviStart}:0:1:2:3
        clip.ogv:${oggStart}:0:1)
  string(REPLACE ":" ";" case "${case}")
  list(POP_FRONT case file start)
  if(FFMPEG)
    run(${FFMPEG} -v error -i ${WORK}/title/${file} -f wav -ac 2 -ar 44100 -y ${WORK}/${file}.wav)
  endif()
  foreach(second IN LISTS case)
    math(EXPR in_movie "${second} * 1000 + ${first_${file}}")
    if(FFMPEG)
      math(EXPR from "${second} * 1000 - 100")
      if(from LESS 0)
        set(from 0)
      endif()
      run(${AUDIOCHECK} onset ${WORK}/${file}.wav ${from} 20000)
      string(STRIP "${last_output}" reference)
      math(EXPR reference_ms "${reference} * 10 / 441")
      set(in_movie ${reference_ms})
      # A click lost to an encoder's priming (the first of the WMA) is not there to measure.
      math(EXPR late "${reference_ms} - ${second} * 1000")
      if(late GREATER 500)
        continue()
      endif()
    endif()
    math(EXPR due "${start} + ${in_movie}")
    math(EXPR from "${due} - 20")
    run(${AUDIOCHECK} onset ${WORK}/out.wav ${from} 20000)
    string(STRIP "${last_output}" onset)
    math(EXPR off "(${onset} * 10 / 441) - ${due}")
    if(off LESS -40 OR off GREATER 40)
      message(FATAL_ERROR "the click of second ${second} of ${file} (started at ${start} ms) sounds ${off} ms "
                          "from where it is due")
    endif()
  endforeach()
endforeach()
