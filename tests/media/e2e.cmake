# The test sounds come from our own encoders (FFmpeg's and libvorbisenc); the makemedia tool
# writes them for the titles and the benchmarks.
pkg_check_modules(VORBISENC REQUIRED IMPORTED_TARGET vorbisenc vorbis ogg)
if(TARGET test_media)
  target_link_libraries(test_media PRIVATE PkgConfig::VORBISENC PkgConfig::FFMPEG)
endif()
add_executable(makemedia ${CMAKE_CURRENT_LIST_DIR}/makemedia.cpp ${CMAKE_CURRENT_LIST_DIR}/makemovie.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tool/makemedia_main.cpp)
target_include_directories(makemedia PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(makemedia PRIVATE PkgConfig::FFMPEG PkgConfig::VORBISENC)

# rukotool media and midi on made files.
add_test(NAME rukotool_media_and_midi
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/media_e2e.sh $<TARGET_FILE:rukotool> $<TARGET_FILE:makemedia>
          ${CMAKE_CURRENT_BINARY_DIR}/media_e2e)

# A title that plays sounds headless: its --audio-out is measured against independent decodes.
add_executable(audiocheck ${CMAKE_CURRENT_LIST_DIR}/tool/audiocheck.cpp)
find_program(FFMPEG_PROGRAM ffmpeg)
add_test(NAME title_sound
  COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:rukotool> -DPLAYER=$<TARGET_FILE:rukoplay>
          -DMAKEMEDIA=$<TARGET_FILE:makemedia> -DAUDIOCHECK=$<TARGET_FILE:audiocheck>
          -DFFMPEG=${FFMPEG_PROGRAM} -DTITLE=${PROJECT_SOURCE_DIR}/tests/titles/sound
          -DWORK=${CMAKE_CURRENT_BINARY_DIR}/titles/sound -P ${CMAKE_CURRENT_LIST_DIR}/run_sound_title.cmake)

# A looping sound, a timer and a property motion saved mid-play and loaded.
add_test(NAME title_sound_saves
  COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:rukotool> -DPLAYER=$<TARGET_FILE:rukoplay>
          -DMAKEMEDIA=$<TARGET_FILE:makemedia> -DAUDIOCHECK=$<TARGET_FILE:audiocheck>
          -DFFMPEG=${FFMPEG_PROGRAM} -DTITLE=${PROJECT_SOURCE_DIR}/tests/titles/sound_saves
          -DWORK=${CMAKE_CURRENT_BINARY_DIR}/titles/sound_saves -P ${CMAKE_CURRENT_LIST_DIR}/run_sound_saves_title.cmake)

# A title that plays the four kinds of test movie headless: its snapshots show the frame due at
# their time, and each second's click lies within one movie frame of its picture.
add_executable(moviecheck ${CMAKE_CURRENT_LIST_DIR}/tool/moviecheck.cpp)
target_include_directories(moviecheck PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(moviecheck PRIVATE ruko_graphics)
add_test(NAME title_movie
  COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:rukotool> -DPLAYER=$<TARGET_FILE:rukoplay>
          -DMAKEMEDIA=$<TARGET_FILE:makemedia> -DAUDIOCHECK=$<TARGET_FILE:audiocheck>
          -DMOVIECHECK=$<TARGET_FILE:moviecheck> -DFFMPEG=${FFMPEG_PROGRAM} -DTITLE=${PROJECT_SOURCE_DIR}/tests/titles/movie
          -DWORK=${CMAKE_CURRENT_BINARY_DIR}/titles/movie -P ${CMAKE_CURRENT_LIST_DIR}/run_movie_title.cmake)

# The movie component's tests make their movies with the same encoders.
if(TARGET test_components)
  target_sources(test_components PRIVATE ${CMAKE_CURRENT_LIST_DIR}/makemedia.cpp ${CMAKE_CURRENT_LIST_DIR}/makemovie.cpp)
  target_link_libraries(test_components PRIVATE PkgConfig::VORBISENC PkgConfig::FFMPEG)
endif()

# A sound and a movie in a window with SDL's dummy audio driver, under Xvfb, end on time.
add_test(NAME media_window_timing
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/window_timing.sh $<TARGET_FILE:rukotool> $<TARGET_FILE:makemedia>
          $<TARGET_FILE:rukoplay> ${CMAKE_CURRENT_BINARY_DIR}/window_timing)
# It measures real time, so it runs alone rather than beside other tests' load.
set_tests_properties(media_window_timing PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120 RUN_SERIAL TRUE)

# An MPEG-1 video elementary stream from the ffmpeg program is known by its content under every
# movie extension, and plays its whole length in a title.
add_test(NAME title_movie_es
  COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:rukotool> -DPLAYER=$<TARGET_FILE:rukoplay>
          -DFFMPEG=${FFMPEG_PROGRAM} -DTITLE=${PROJECT_SOURCE_DIR}/tests/titles/movie_es
          -DWORK=${CMAKE_CURRENT_BINARY_DIR}/titles/movie_es -P ${CMAKE_CURRENT_LIST_DIR}/run_movie_es_title.cmake)
