# Plays the demo headless with play.input over a fresh save folder: Start, a save into slot 1,
# hiding the window, the backlog, settings, auto mode, the first ending; then from the title
# screen a load of slot 1, skip mode over the pages read, the second ending and Exit. The run
# must say nothing with --debug; its variables, text log and the pictures at eight moments must
# match expected.json, expected_text.log and golden/*.png (at half size, made by FFmpeg's area
# scaler, which keeps the goldens small; within a small tolerance). A second
# run over the same saves shows the title screen with both endings remembered and continues the
# game saved.
# TOOL, PLAYER, FFMPEG, TITLE, EXPECTED and WORK are given; with REGENERATE set, the files
# compared against are written instead (scripts/demo-goldens), and docs/demo.png from the story
# picture.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../titles/helpers.cmake)

# Game time (ms) and name of each picture compared.
set(moments
  1450:01-title 7700:02-story 10300:03-save 15500:04-backlog 18700:05-settings
  28000:06-rule-wipe 47500:07-choice 85500:08-endings-seen)

if(NOT EXISTS ${TITLE}/ruko.rpb)
  message(FATAL_ERROR "${TITLE}: the demo title is not built (target demo_title)")
endif()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/shots)
set(shots)
foreach(moment IN LISTS moments)
  string(REPLACE ":" ";" moment ${moment})
  list(GET moment 0 ms)
  list(GET moment 1 name)
  list(APPEND shots --snapshot-at ${ms}:${WORK}/shots/${name}.png)
endforeach()
run(0 ${PLAYER} --headless --debug --until 100000 --input ${EXPECTED}/play.input --save-dir ${WORK}/saves
    ${shots} --text-log ${WORK}/text.log --dump-vars ${WORK}/vars.json ${TITLE})
if(NOT last_error STREQUAL "")
  message(FATAL_ERROR "the demo's run reported:\n${last_error}")
endif()
# The next run: the title screen with both endings seen, read from the status; Continue loads the
# slot saved last.
run(0 ${PLAYER} --headless --debug --until 3000 --input ${EXPECTED}/next.input --save-dir ${WORK}/saves
    --dump-vars ${WORK}/next.json ${TITLE})
if(NOT last_error STREQUAL "")
  message(FATAL_ERROR "the demo's second run reported:\n${last_error}")
endif()

file(MAKE_DIRECTORY ${WORK}/half)
foreach(moment IN LISTS moments)
  string(REGEX REPLACE "^[0-9]+:" "" name ${moment})
  run(0 ${FFMPEG} -loglevel error -y -i ${WORK}/shots/${name}.png -vf scale=320:240:flags=area
      ${WORK}/half/${name}.png)
endforeach()

if(REGENERATE)
  file(COPY_FILE ${WORK}/vars.json ${EXPECTED}/expected.json)
  file(COPY_FILE ${WORK}/next.json ${EXPECTED}/expected_next.json)
  file(COPY_FILE ${WORK}/text.log ${EXPECTED}/expected_text.log)
  file(REMOVE_RECURSE ${EXPECTED}/golden)
  file(COPY ${WORK}/half/ DESTINATION ${EXPECTED}/golden)
  # The README's picture: the story page at full size in 256 colours.
  run(0 ${FFMPEG} -loglevel error -y -i ${WORK}/shots/02-story.png -vf palettegen ${WORK}/palette.png)
  run(0 ${FFMPEG} -loglevel error -y -i ${WORK}/shots/02-story.png -i ${WORK}/palette.png
      -lavfi paletteuse ${EXPECTED}/../../docs/demo.png)
  return()
endif()
expect_same(${EXPECTED}/expected.json ${WORK}/vars.json)
expect_same(${EXPECTED}/expected_next.json ${WORK}/next.json)
expect_same(${EXPECTED}/expected_text.log ${WORK}/text.log)
foreach(moment IN LISTS moments)
  string(REGEX REPLACE "^[0-9]+:" "" name ${moment})
  # A tolerance for the font rasteriser and the scalers of other builds of the libraries.
  run(0 ${TOOL} compare ${EXPECTED}/golden/${name}.png ${WORK}/half/${name}.png --tolerance 12)
endforeach()
