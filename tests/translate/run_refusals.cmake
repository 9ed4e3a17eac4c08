# What apply refuses, each with a message naming the place and status 1, writing nothing:
# characters Shift-JIS cannot hold (written when asked to keep those texts original), unbalanced
# and unknown tags, a translation of another title, a file that is not PO. Fuzzy and stale
# entries keep the original; --font-alias lands in game.ini. TOOL, HERE and WORK are given.
cmake_minimum_required(VERSION 3.25)
include(${HERE}/helpers.cmake)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
run(0 ${TOOL} build ${HERE}/edges -o ${WORK}/edges)
file(COPY ${WORK}/edges/ DESTINATION ${WORK}/edges-copy)

set(header "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n")
set(yes "msgctxt \"main.rsb:3:PR_TEXT\"\nmsgid \"はい\"\n")
set(page "msgctxt \"main.rsb:11:text:1\"\nmsgid \"二つ目の<I>ページ</I>。\"\n")

# refused(NAME PO-TEXT PATTERN...): apply fails, names every pattern, and makes no OUT.
function(refused name text)
  file(WRITE ${WORK}/${name}.po "${text}")
  run(1 ${TOOL} translate apply ${WORK}/edges ${WORK}/${name}.po -o ${WORK}/${name}-out)
  foreach(pattern IN LISTS ARGN)
    expect_match("${last_error}" "${pattern}" ${name})
  endforeach()
  if(EXISTS ${WORK}/${name}-out)
    message(FATAL_ERROR "${name}: the refused translation wrote ${WORK}/${name}-out")
  endif()
endfunction()

refused(emoji "${header}${yes}msgstr \"はい 😀\"\n"
        "main.rsb:3:PR_TEXT" "Shift-JIS" "nothing written")
refused(unbalanced "${header}${page}msgstr \"Page <I>two.\"\n"
        "main.rsb:11:text:1" "unbalanced <I>" "nothing written")
refused(closed_first "${header}${page}msgstr \"Page </I>two<I>.\"\n" "main.rsb:11:text:1" "unbalanced <I>")
refused(unknown "${header}${page}msgstr \"Page <BLINK>two</BLINK>.\"\n"
        "main.rsb:11:text:1" "unknown tag <BLINK>")
refused(other_title "${header}msgctxt \"intro.rsb:4:text:1\"\nmsgid \"Hello\"\nmsgstr \"Hallo\"\n"
        "another title" "nothing written")
refused(not_po "${header}msgid \"unclosed\nmsgstr \"\"\n" "not_po.po" "line 4")
file(WRITE ${WORK}/tab.po "${header}msgctxt \"items.tsv:0:name\"\nmsgid \"剣\"\nmsgstr \"Sword\\tAxe\"\n")
run(1 ${TOOL} translate apply ${WORK}/edges ${WORK}/tab.po --tables items.tsv -o ${WORK}/tab-out)
expect_match("${last_error}" "items.tsv:0:name: a table cell cannot hold a tab" "tab")
refused(twice "${header}${yes}msgstr \"Yes\"\n\n${yes}msgstr \"Ja\"\n" "two entries for main.rsb:3:PR_TEXT")

# Kept originals: a text Shift-JIS cannot hold when asked, a fuzzy entry, an entry whose original
# changed since it was extracted; the other entries are translated. A tag the original has
# (<!-- -->, a comment) is not unknown.
file(WRITE ${WORK}/kept.po "${header}${yes}msgstr \"😀\"\n\n#, fuzzy\n${page}msgstr \"Page two.\"\n\n\
msgctxt \"main.rsb:4:PR_TEXT\"\nmsgid \"名字\"\nmsgstr \"Surname\"\n\n\
msgctxt \"ruko.rpb:Title\"\nmsgid \"翻訳の試験\"\nmsgstr \"A test of translation\"\n")
run(0 ${TOOL} translate apply ${WORK}/edges ${WORK}/kept.po -o ${WORK}/kept --keep-unwritable
    --font-alias "MS Gothic=IPAGothic")
expect_match("${last_error}" "main.rsb:3:PR_TEXT.*kept the original|kept the original.*main.rsb:3:PR_TEXT" "kept")
expect_match("${last_error}" "main.rsb:4:PR_TEXT: the original is no longer" "stale")
run(0 ${TOOL} translate extract ${WORK}/kept -o ${WORK}/kept.pot)
file(READ ${WORK}/kept.pot kept)
expect_match("${kept}" "msgid \"はい\"" "the button keeps its text")
expect_match("${kept}" "msgid \"二つ目の<I>ページ</I>。\"" "the fuzzy page keeps its text")
expect_match("${kept}" "msgid \"名前\"" "the stale entry keeps its text")
expect_match("${kept}" "msgid \"A test of translation\"" "the title is translated")
file(READ ${WORK}/kept/game.ini ini)
expect_match("${ini}" "^\\[Font\\]\r?\nAlias1=MS Gothic=IPAGothic\r?\n$" "game.ini")

# The original is never overwritten.
run(1 ${TOOL} translate apply ${WORK}/edges ${WORK}/kept.po --keep-unwritable -o ${WORK}/edges/)
expect_match("${last_error}" "a place of its own" "in place")
expect_same_title(${WORK}/edges-copy ${WORK}/edges)

# A folder that holds something else is not a place to write a title into.
file(WRITE ${WORK}/busy/notes.txt "mine")
run(1 ${TOOL} translate apply ${WORK}/edges ${WORK}/kept.po --keep-unwritable -o ${WORK}/busy)
expect_match("${last_error}" "busy: a folder that holds something other than a title" "busy")
