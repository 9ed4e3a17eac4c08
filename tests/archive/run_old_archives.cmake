# Titles packed as archives of the older stored versions 0, 100 and 101 (by the oldarchive tool)
# play from a folder holding only that "game.dat" exactly as from their loose files: the same
# variables as tests/titles/expected/<title>.json. TOOL, PLAYER, OLDARCHIVE, TITLES and WORK are
# given.
cmake_minimum_required(VERSION 3.25)

include(${TITLES}/helpers.cmake)

file(REMOVE_RECURSE ${WORK})
foreach(title calls tables)
  run(0 ${TOOL} build ${TITLES}/${title} -o ${WORK}/${title}/loose)
  foreach(version 0 100 101)
    set(folder ${WORK}/${title}/v${version})
    file(MAKE_DIRECTORY ${folder})
    run(0 ${OLDARCHIVE} ${version} ${WORK}/${title}/loose ${folder}/game.dat)
    run(0 ${TOOL} list ${folder}/game.dat)
    if(NOT last_output MATCHES "ruko.rpb\t")
      message(FATAL_ERROR "version ${version} of ${title} does not list its project:\n${last_output}")
    endif()
    run(0 ${PLAYER} --headless --until 60000 --save-dir ${folder}/saves --dump-vars ${folder}/vars.json
        ${folder})
    if(NOT last_error STREQUAL "")
      message(FATAL_ERROR "${title} from a version ${version} archive said:\n${last_error}")
    endif()
    expect_same(${TITLES}/expected/${title}.json ${folder}/vars.json)
  endforeach()
endforeach()
