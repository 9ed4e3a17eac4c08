# The edges title (ruby, a tag across lines, characters whose second byte is a backslash, texts
# joined from constants and values, a VAR tag, a comment, the project's words, a table's string
# fields with escapes), as a folder, an archive and a player with the title appended:
#   1. extract gives expected/edges.pot, from the folder and from the archive alike;
#   2. apply with the untranslated template gives the title back byte for byte;
#   3. a marked translation (translate pseudo) changes only the texts, plays to the same
#      variables, and every message page it shows is marked;
#   4. check lists the page an English translation makes overflow, not the one that fits, and
#      the English rows break at blanks.
# TOOL, PLAYER, HERE and WORK are given.
cmake_minimum_required(VERSION 3.25)
include(${HERE}/helpers.cmake)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
run(0 ${TOOL} build ${HERE}/edges -o ${WORK}/edges)
run(0 ${TOOL} build ${HERE}/edges -o ${WORK}/edges.dat)

# 1. The template, from both forms of the title.
run(0 ${TOOL} translate extract ${WORK}/edges --tables items.tsv -o ${WORK}/edges.pot)
expect_same(${HERE}/expected/edges.pot ${WORK}/edges.pot)
run(0 ${TOOL} translate extract ${WORK}/edges.dat --tables items.tsv -o ${WORK}/archive.pot)
file(READ ${WORK}/archive.pot from_archive)
string(REPLACE "Project-Id-Version: edges.dat" "Project-Id-Version: edges" from_archive "${from_archive}")
file(READ ${WORK}/edges.pot from_folder)
if(NOT from_archive STREQUAL from_folder)
  message(FATAL_ERROR "the archive's template differs from the folder's:\n${from_archive}")
endif()

# A player with the title appended gives the same template.
run(0 ${TOOL} build ${HERE}/edges --exe --player ${PLAYER} -o ${WORK}/edges-player)
run(0 ${TOOL} translate extract ${WORK}/edges-player --tables items.tsv -o ${WORK}/player.pot)
file(READ ${WORK}/player.pot from_player)
string(REPLACE "Project-Id-Version: edges-player" "Project-Id-Version: edges" from_player "${from_player}")
if(NOT from_player STREQUAL from_folder)
  message(FATAL_ERROR "the player's template differs from the folder's:\n${from_player}")
endif()

# 2. Nothing translated: the same title.
run(0 ${TOOL} translate apply ${WORK}/edges ${WORK}/edges.pot --tables items.tsv -o ${WORK}/same)
expect_same_title(${WORK}/edges ${WORK}/same)
run(0 ${TOOL} translate apply ${WORK}/edges.dat ${WORK}/edges.pot --tables items.tsv -o ${WORK}/same.dat)
run(0 ${TOOL} extract ${WORK}/edges.dat ${WORK}/archive-original)
run(0 ${TOOL} extract ${WORK}/same.dat ${WORK}/archive-same)
expect_same_title(${WORK}/archive-original ${WORK}/archive-same)

# 3. Every text marked.
run(0 ${TOOL} translate pseudo ${WORK}/edges.pot -o ${WORK}/marked.po)
run(0 ${TOOL} translate apply ${WORK}/edges ${WORK}/marked.po --tables items.tsv -o ${WORK}/marked)
expect_same_but_marks(${TOOL} ${WORK}/edges ${WORK}/marked)
# The table loads to the same records but for the marks.
run(0 ${TOOL} table ${WORK}/edges/items.tsv --json)
set(want "${last_output}")
run(0 ${TOOL} table ${WORK}/marked/items.tsv --json)
string(REPLACE "【" "" got "${last_output}")
string(REPLACE "】" "" got "${got}")
if(NOT got STREQUAL want OR last_output STREQUAL want)
  message(FATAL_ERROR "the marked table loads otherwise:\n${last_output}")
endif()
expect_same(${WORK}/edges/install.dat ${WORK}/marked/install.dat)
run(0 ${TOOL} translate extract ${WORK}/marked --tables items.tsv -o ${WORK}/marked.pot)
file(STRINGS ${WORK}/marked.pot ids ENCODING UTF-8 REGEX "^msgid \"[^\"]")
foreach(id IN LISTS ids)
  expect_match("${id}" "^msgid \"【" "a text of the marked title")
endforeach()
foreach(title edges marked)
  run(0 ${PLAYER} --headless --until 3000 --save-dir ${WORK}/saves-${title} --dump-vars ${WORK}/${title}.json
      --text-log ${WORK}/${title}.log ${WORK}/${title})
endforeach()
expect_same(${WORK}/edges.json ${WORK}/marked.json)
expect_marked_log(${WORK}/marked.log)

# The player with the title appended: translated into an archive, appended again, it plays marked.
run(0 ${TOOL} translate apply ${WORK}/edges-player ${WORK}/marked.po --tables items.tsv -o ${WORK}/player-marked.dat)
run(0 ${TOOL} append ${PLAYER} ${WORK}/player-marked.dat ${WORK}/player-marked)
file(CHMOD ${WORK}/player-marked PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
run(0 ${WORK}/player-marked --headless --until 3000 --save-dir ${WORK}/saves-player --text-log ${WORK}/player.log)
expect_marked_log(${WORK}/player.log)

# 4. English: the second text overflows its window of 300x60, the first page of the first does not.
run(1 ${TOOL} translate check ${WORK}/edges ${HERE}/edges-en.po)
expect_match("${last_output}" "main.rsb:11:text:1: [0-9]+ page" "the long English page")
expect_no_match("${last_output}" "main.rsb:5:text" "the page that fits")
expect_match("${last_error}" "1 overflow" "the summary")
# The rows, joined again, are the translation's words: each but the last ends at a blank.
string(REGEX MATCHALL "\n  [0-9]+\\| [^\n]*" rows "${last_output}")
set(joined "")
list(LENGTH rows count)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  list(GET rows ${i} row)
  string(REGEX REPLACE "^\n  [0-9]+\\| " "" row "${row}")
  if(i LESS last AND NOT row MATCHES " $")
    message(FATAL_ERROR "an English row breaks inside a word: '${row}'\n${last_output}")
  endif()
  string(APPEND joined "${row}")
endforeach()
string(REGEX MATCH "translation: ([^\n]*)" translation "${last_output}")
string(REGEX REPLACE "<[^>]*>" "" words "${CMAKE_MATCH_1}")
if(NOT joined STREQUAL words)
  message(FATAL_ERROR "the rows '${joined}' are not the translation's words '${words}'")
endif()
# The same words cut into pages with <CLEAR> fit: pages a translation asks for are no overflow.
file(WRITE ${WORK}/split.po "msgctxt \"main.rsb:11:text:1\"\nmsgid \"二つ目の<I>ページ</I>。\"\n\
msgstr \"The second <I>page</I> says a great<CLEAR>deal more than the first one did,<CLEAR>\
and it goes on and on<CLEAR>about the weather.\"\n")
run(0 ${TOOL} translate check ${WORK}/edges ${WORK}/split.po)
# The untranslated title fits.
run(0 ${TOOL} translate check ${WORK}/edges)
