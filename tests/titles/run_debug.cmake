# rukoplay --debug on a title that makes each kind of error a run passes over: one stderr line
# for each, naming page and line; --debug=stop ends at the first with status 4; without --debug
# the run reports none of them. TOOL and PLAYER are given; WORK is a scratch folder.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/helpers.cmake)

file(REMOVE_RECURSE ${WORK})
# Saves and settings stay in the work folder: the user's would be shared with every other run.
set(ENV{XDG_DATA_HOME} ${WORK}/data)
set(ENV{XDG_CONFIG_HOME} ${WORK}/config)
set(src ${WORK}/src)
file(WRITE ${src}/title.ini "[Project]\nTitle=debug\nScreenWidth=160\nScreenHeight=120\nStartPage=main.rsb\n")
file(WRITE ${src}/main.rss [=[
var int global a = 0
calc a = 7 / 0
calc a = nothere + 1
calc a = GetProp("ghost", PR_LEFT)
image PR_NAME: "i", PR_SOURCE: "missing.brm"
image PR_NAME: "p", PR_SOURCE: "photo" ++ ".png"
sound PR_NAME: "s", PR_SOURCE: "broken.ogg"
play "s"
calc a = 7 / 0
wait 300
image PR_NAME: "j", PR_SOURCE: "broken.brm"
wait 300
terminate
]=])
file(WRITE ${src}/broken.brm "this is no layered image")
file(WRITE ${src}/photo.png "a picture the image component does not show")
file(WRITE ${src}/broken.ogg "this is no sound")
run(0 ${TOOL} build ${src} -o ${WORK}/title --allow-missing)

set(wanted
  "main.rsb:2: expression stopped \\(the rest of its steps skipped\\): .*: a = 7 / 0 \\(in calc\\)"
  "main.rsb:3: variable \"nothere\" does not exist: a = nothere \\+ 1 \\(in calc\\)"
  "main.rsb:4: no component named \"ghost\""
  "main.rsb:5: picture \"missing.brm\" not found \\(in image\\)"
  "main.rsb:6: picture \"photo.png\" is not a layered image \\(.brm\\) and shows nothing"
  "main.rsb:[78]: sound \"broken.ogg\" does not decode"
  "main.rsb:11: picture \"broken.brm\" does not decode")
# The picture that does not decode ends the run (status 1) after it is reported.
run(1 ${PLAYER} --headless --until 1000 --debug ${WORK}/title)
string(REGEX MATCHALL "rukoplay: debug: [^\n]*" lines "${last_error}")
foreach(pattern IN LISTS wanted)
  set(found 0)
  foreach(line IN LISTS lines)
    if(line MATCHES "${pattern}")
      math(EXPR found "${found} + 1")
    endif()
  endforeach()
  if(NOT found EQUAL 1)
    message(FATAL_ERROR "--debug: ${found} lines match \"${pattern}\"; stderr:\n${last_error}")
  endif()
endforeach()
# The same division at line 9 is another place; nothing else is reported.
list(LENGTH wanted count)
math(EXPR count "${count} + 1")
list(LENGTH lines got)
if(NOT got EQUAL count)
  message(FATAL_ERROR "--debug: ${got} reports, wanted ${count}; stderr:\n${last_error}")
endif()

run(4 ${PLAYER} --headless --until 1000 --debug=stop --dump-vars ${WORK}/stop.json ${WORK}/title)
string(REGEX MATCHALL "rukoplay: debug: [^\n]*" lines "${last_error}")
list(LENGTH lines got)
if(NOT got EQUAL 1 OR NOT last_error MATCHES "main.rsb:2: ")
  message(FATAL_ERROR "--debug=stop: wanted the first report alone; stderr:\n${last_error}")
endif()

run(1 ${PLAYER} --headless --until 1000 ${WORK}/title)
if(last_error MATCHES "debug")
  message(FATAL_ERROR "without --debug the run reported:\n${last_error}")
endif()

# A member whose CRC-32 no longer matches its bytes: reported when the title reads it.
file(MAKE_DIRECTORY ${WORK}/crc/src ${WORK}/crc/title)
file(WRITE ${WORK}/crc/src/title.ini "[Project]\nTitle=debugcrc\nScreenWidth=160\nScreenHeight=120\nStartPage=main.rsb\n")
file(WRITE ${WORK}/crc/src/main.rss "var string lines = \"\"\nvar flag global read = LoadTextFile(lines, \"notes.txt\")\nterminate\n")
file(WRITE ${WORK}/crc/src/notes.txt "a line\n")
run(0 ${TOOL} build ${WORK}/crc/src -o ${WORK}/crc/title/game.dat)
run(0 ${TOOL} list ${WORK}/crc/title/game.dat)
if(NOT last_output MATCHES "notes.txt\t[0-9]+\t[a-z]+\t(..)(..)(..)(..)")
  message(FATAL_ERROR "no checksum in the listing:\n${last_output}")
endif()
# The stored checksum, little-endian, changed in its lowest byte.
set(old "\\x${CMAKE_MATCH_4}\\x${CMAKE_MATCH_3}\\x${CMAKE_MATCH_2}\\x${CMAKE_MATCH_1}")
if(CMAKE_MATCH_4 STREQUAL "00")
  set(new "\\x01\\x${CMAKE_MATCH_3}\\x${CMAKE_MATCH_2}\\x${CMAKE_MATCH_1}")
else()
  set(new "\\x00\\x${CMAKE_MATCH_3}\\x${CMAKE_MATCH_2}\\x${CMAKE_MATCH_1}")
endif()
run(0 ${CMAKE_COMMAND} -E env LC_ALL=C sed -i "s/${old}/${new}/" ${WORK}/crc/title/game.dat)
run(0 ${PLAYER} --headless --until 1000 --debug ${WORK}/crc/title)
if(NOT last_error MATCHES "rukoplay: debug: main.rsb:2: archive member \"notes.txt\": its CRC-32 does not match")
  message(FATAL_ERROR "--debug with a damaged member:\n${last_error}")
endif()
