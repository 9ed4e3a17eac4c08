# What the sound titles' runners share. TOOL, AUDIOCHECK, TITLE and WORK are given.

# Runs a program that must succeed; its output and messages are kept in last_output, last_error.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN}\nstatus ${status}\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
  set(last_error "${err}" PARENT_SCOPE)
endfunction()

# The output frame a game time (ms) stands at: floor(ms × 44.1).
function(frame_at ms out)
  math(EXPR frame "${ms} * 441 / 10")
  set(${out} ${frame} PARENT_SCOPE)
endfunction()

# The output (out1.wav) at frame `at` is ffmpeg's decode of `source` (WORK/<source>.raw) from
# `ref_ms` on, for `length_ms`.
function(expect_decode source at ref_ms length_ms)
  run(${AUDIOCHECK} correlate ${WORK}/out1.wav ${WORK}/${source}.raw ${at} ${ref_ms} ${length_ms})
  string(STRIP "${last_output}" result)
  message(STATUS "${source} at frame ${at} from ${ref_ms} ms: correlation and lag ${result}")
endfunction()

# Plays the built title (WORK/title) twice with the command `play` (a list), each time into
# WORK/vars<n>.json and WORK/out<n>.wav: both runs leave TITLE/expected.json and the same sound;
# with `quiet` they say nothing on stderr.
function(play_twice play quiet)
  foreach(n 1 2)
    run(${play} --dump-vars ${WORK}/vars${n}.json --audio-out ${WORK}/out${n}.wav ${WORK}/title)
    if(quiet AND NOT last_error STREQUAL "")
      message(FATAL_ERROR "unexpected messages:\n${last_error}")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${TITLE}/expected.json ${WORK}/vars${n}.json
                    RESULT_VARIABLE differ)
    if(differ)
      file(READ ${WORK}/vars${n}.json got)
      message(FATAL_ERROR "the variables differ from ${TITLE}/expected.json; got:\n${got}")
    endif()
  endforeach()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/out1.wav ${WORK}/out2.wav RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "two runs wrote different sound")
  endif()
endfunction()

# Builds TITLE (its .rss sources and title.cfg as title.ini) into WORK/title.
function(build_title)
  file(REMOVE_RECURSE ${WORK})
  file(MAKE_DIRECTORY ${WORK}/src)
  file(GLOB sources ${TITLE}/*.rss)
  file(COPY ${sources} DESTINATION ${WORK}/src)
  file(COPY_FILE ${TITLE}/title.cfg ${WORK}/src/title.ini)
  run(${TOOL} build ${WORK}/src -o ${WORK}/title --allow-missing) # the sounds are made afterwards
endfunction()

# Sets each named variable of the first run (WORK/vars1.json) in the caller.
macro(read_vars)
  file(READ ${WORK}/vars1.json vars)
  foreach(name ${ARGN})
    string(JSON ${name} GET "${vars}" ${name})
  endforeach()
endmacro()

# The first run's output holds exactly floor(ms × 44.1) frames for the `ended` ms it played.
function(expect_frames ended)
  run(${AUDIOCHECK} frames ${WORK}/out1.wav)
  string(STRIP "${last_output}" frames)
  frame_at(${ended} wanted)
  if(NOT frames EQUAL wanted)
    message(FATAL_ERROR "the output holds ${frames} frames; ${ended} ms of play make ${wanted}")
  endif()
endfunction()
