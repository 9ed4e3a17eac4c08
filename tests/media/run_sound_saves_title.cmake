# Builds tests/titles/sound_saves with loop.ogg from makemedia, plays it headless twice and checks
# the variables (expected.json), that both runs wrote the same sound, exactly floor(ms × 44.1)
# frames, silence between the stop and the load, and against ffmpeg's decode where the music
# plays: from its start, and after the load from the saved position. TOOL, PLAYER, MAKEMEDIA,
# AUDIOCHECK, FFMPEG (may be FFMPEG_PROGRAM-NOTFOUND), TITLE and WORK are given.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/soundcheck.cmake)

build_title()
# 1000 ms of 48 kHz Vorbis with clicks at 200, 500 and 800 ms.
run(${MAKEMEDIA} vorbis 48000 2 1000 ${WORK}/title/loop.ogg 200 500 800)
play_twice("${PLAYER};--headless;--until;10000;--save-dir;${WORK}/saves" TRUE)

read_vars(musicStart savedPos loadAt ended)
expect_frames(${ended})

# The stopped music stays silent until the loaded game starts it again, in the frame of the load.
math(EXPR stopped "${loadAt} - 285")
run(${AUDIOCHECK} onset ${WORK}/out1.wav ${stopped} 1)
string(STRIP "${last_output}" onset)
frame_at(${loadAt} resumed)
math(EXPR late "${onset} - ${resumed}")
if(late LESS 0 OR late GREATER 44)
  message(FATAL_ERROR "after the stop the output sounds from frame ${onset}, not from the load's ${resumed}")
endif()

if(FFMPEG)
  run(${FFMPEG} -v error -i ${WORK}/title/loop.ogg -f s16le -ac 2 -ar 44100 -y ${WORK}/loop.ogg.raw)
  frame_at(${musicStart} at)
  expect_decode(loop.ogg ${at} 0 600)
  # From the saved position to the end of the data, then on from the repeat position.
  math(EXPR rest "1000 - ${savedPos}")
  expect_decode(loop.ogg ${resumed} ${savedPos} ${rest})
  frame_at(${rest} seam)
  math(EXPR seam "${resumed} + ${seam}")
  expect_decode(loop.ogg ${seam} 400 300)
else()
  message(STATUS "no ffmpeg: the music is not compared with an independent decode")
endif()
