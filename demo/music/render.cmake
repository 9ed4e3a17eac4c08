# Renders a song's text form to sound: cmake -DTOOL=rukotool -DFFMPEG=ffmpeg -DTEXT=song.txt
# -DWORK=dir -DOUT=out.ogg|out.wav [-DPEAK=-1] [-DLOOP=ON] -P render.cmake
# The MIDI song is rendered by rukotool (the player's synthesiser and soundfont). With LOOP the
# song holds its music twice and is rendered for exactly its length: a player looping from the
# start of the second time (half the length) hears the first time's tails under the loop point as
# they were, and the last 50 ms cross-fade into the 50 ms before the loop point, whose waveform
# differs a little (the synthesiser's chorus runs freely), so the jump back makes no click. One
# fixed gain brings the loudest sample to PEAK dB; nothing dynamic, which would differ across the
# loop point. An .ogg is encoded with FFmpeg's Vorbis encoder.
cmake_minimum_required(VERSION 3.25)
if(NOT DEFINED PEAK)
  set(PEAK -1)
endif()
get_filename_component(name ${TEXT} NAME_WE)
set(mid ${WORK}/${name}.mid)
set(wav ${WORK}/${name}.wav)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN}\n${out}${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

run(${TOOL} midi make ${TEXT} ${mid})
run(${TOOL} midi ${mid})
if(NOT out MATCHES "length ([0-9]+) ms")
  message(FATAL_ERROR "${mid}: no length in: ${out}")
endif()
set(length ${CMAKE_MATCH_1})
# A short effect keeps its last notes' ring; a piece ends where its loop begins again.
if(OUT MATCHES "\\.wav$")
  math(EXPR length "${length} + 800")
endif()
run(${TOOL} midi ${mid} --render ${wav} --until ${length})

run(${FFMPEG} -hide_banner -nostats -i ${wav} -af volumedetect -f null -)
if(NOT err MATCHES "max_volume: (-?[0-9.]+) dB")
  message(FATAL_ERROR "${wav}: ffmpeg measured no peak:\n${err}")
endif()
set(max ${CMAKE_MATCH_1})
# CMake's math is integer: gains in hundredths of a decibel.
string(REGEX REPLACE "^(-?[0-9]+)\\.?([0-9]?[0-9]?).*" "\\1;\\2" parts "${max}")
list(GET parts 0 whole)
list(GET parts 1 fraction)
string(LENGTH "${fraction}" digits)
if(digits EQUAL 0)
  set(fraction 00)
elseif(digits EQUAL 1)
  set(fraction ${fraction}0)
endif()
if(max MATCHES "^-")
  math(EXPR centi "${whole} * 100 - ${fraction}")
else()
  math(EXPR centi "${whole} * 100 + ${fraction}")
endif()
math(EXPR gain "${PEAK} * 100 - ${centi}")
set(sign "")
if(gain LESS 0)
  set(sign "-")
  math(EXPR gain "-(${gain})")
endif()
math(EXPR gainWhole "${gain} / 100")
math(EXPR gainFraction "${gain} % 100")
if(gainFraction LESS 10)
  set(gainFraction 0${gainFraction})
endif()
set(filter volume=${sign}${gainWhole}.${gainFraction}dB)

set(graph "[0:a]${filter}[out]")
if(LOOP)
  # Samples at 44.1 kHz, the rendering's rate.
  math(EXPR total "${length} * 441 / 10")
  math(EXPR loop "${total} / 2")
  math(EXPR fade 2205)
  math(EXPR keep "${total} - ${fade}")
  math(EXPR before "${loop} - ${fade}")
  string(CONCAT graph "[0:a]asplit=3[a][b][c];[a]atrim=end_sample=${keep}[head];"
            "[b]atrim=start_sample=${keep},asetpts=N/SR/TB,afade=t=out:ss=0:d=0.05[tail];"
            "[c]atrim=start_sample=${before}:end_sample=${loop},asetpts=N/SR/TB,afade=t=in:ss=0:d=0.05[into];"
            "[tail][into]amix=inputs=2:normalize=0[seam];[head][seam]concat=n=2:v=0:a=1,${filter}[out]")
endif()

if(OUT MATCHES "\\.ogg$")
  run(${FFMPEG} -hide_banner -encoders)
  if(out MATCHES "libvorbis")
    set(codec -c:a libvorbis -q:a 4)
  else()
    set(codec -c:a vorbis -strict -2 -b:a 128k)
  endif()
else()
  set(codec -c:a pcm_s16le)
endif()
# Called directly: the graph's ';' must stay inside one argument.
execute_process(COMMAND ${FFMPEG} -hide_banner -loglevel error -y -i ${wav} -filter_complex "${graph}" -map [out]
                        ${codec} ${OUT}
                RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ffmpeg could not encode ${OUT}:\n${err}")
endif()
