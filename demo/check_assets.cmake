# The made assets keep the sizes, lengths and kinds the scenario is written for (the manifest in
# demo/CREDITS.md): cmake -DTOOL=rukotool -DASSETS=dir -DWORK=dir -P check_assets.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(failures "")

function(tool expect_status)
  execute_process(COMMAND ${TOOL} ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL expect_status)
    message(FATAL_ERROR "rukotool ${ARGN}: status ${status}, expected ${expect_status}\n${out}${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

# name:width:height:alpha (1: the PNG of its first frame has an alpha channel).
set(pictures
  bg_title:640:480:0 bg_room:640:480:0 bg_street:640:480:0 bg_night:640:480:0 bg_black:640:480:0
  rule_wipe:640:480:0
  aoi_normal:300:440:1 aoi_smile:300:440:1 aoi_sad:300:440:1
  ren_normal:300:440:1 ren_smile:300:440:1 ren_angry:300:440:1
  ui_logo:460:120:1 ui_window:620:150:1 ui_nameplate:160:32:1
  ui_button:200:40:1 ui_button_hover:200:40:1 ui_button_press:200:40:1
  ui_small:72:22:1 ui_small_hover:72:22:1 ui_small_press:72:22:1
  ui_panel:600:420:1 ui_slot:280:84:1 ui_slider_bar:480:12:1 ui_slider_knob:48:24:1
  ui_waitmark:16:16:1 ui_particle:16:16:1)
foreach(entry IN LISTS pictures)
  string(REPLACE ":" ";" entry ${entry})
  list(GET entry 0 name)
  list(GET entry 1 width)
  list(GET entry 2 height)
  list(GET entry 3 alpha)
  tool(0 render ${ASSETS}/${name}.brm ${WORK}/${name}.png)
  # The PNG header: width and height (big-endian), then bit depth and colour type (6: RGBA).
  file(READ ${WORK}/${name}.png header OFFSET 16 LIMIT 10 HEX)
  string(SUBSTRING ${header} 0 8 w)
  string(SUBSTRING ${header} 8 8 h)
  string(SUBSTRING ${header} 18 2 type)
  math(EXPR w "0x${w}")
  math(EXPR h "0x${h}")
  if(alpha)
    set(want_type 06)
  else()
    set(want_type 02)
  endif()
  if(NOT w EQUAL width OR NOT h EQUAL height OR NOT type STREQUAL want_type)
    string(APPEND failures "${name}.brm: ${w}x${h} colour type ${type}, expected ${width}x${height} type ${want_type}\n")
  endif()
endforeach()
# The page-waiting mark is an animation of eight frames.
tool(0 render ${ASSETS}/ui_waitmark.brm ${WORK}/wait7.png --frame 7)
tool(1 render ${ASSETS}/ui_waitmark.brm ${WORK}/wait8.png --frame 8)

# Sounds as the player reads them; the music's lengths are twice its loop point.
function(expect_media file)
  tool(0 media ${ASSETS}/${file})
  foreach(text IN LISTS ARGN)
    string(FIND "${out}" "${text}" at)
    if(at EQUAL -1)
      set(failures "${failures}${file}: no '${text}' in:\n${out}\n" PARENT_SCOPE)
    endif()
  endforeach()
endfunction()
expect_media(bgm_day.ogg "format Ogg Vorbis" "length 48000 ms")
expect_media(bgm_night.ogg "format Ogg Vorbis" "length 57600 ms")
expect_media(event.mpg "video mpeg mpeg1video" "size 320 x 240")
foreach(effect se_click se_hover se_chime se_door)
  expect_media(${effect}.wav "format WAV pcm_s16le")
endforeach()
tool(0 midi ${ASSETS}/title.mid)
if(NOT out MATCHES "length 30000 ms")
  string(APPEND failures "title.mid: ${out}")
endif()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
