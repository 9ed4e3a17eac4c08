# The tutorial's title (built by docs_tutorial), as the guide in docs/translating.md uses it:
#   1. extract, then apply the untranslated template: the same title, every member;
#   2. a marked translation plays the tutorial's input script to the variables of the original,
#      and every message page it shows is marked; only texts changed in its pages;
#   3. check: the original fits, the marked translation fits, the guide's English overflows one
#      page. TOOL, PLAYER, HERE, TITLE, INPUT and WORK are given.
cmake_minimum_required(VERSION 3.25)
include(${HERE}/helpers.cmake)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

run(0 ${TOOL} translate extract ${TITLE} -o ${WORK}/mygame.pot)
run(0 ${TOOL} translate apply ${TITLE} ${WORK}/mygame.pot -o ${WORK}/same)
expect_same_title(${TITLE} ${WORK}/same)

run(0 ${TOOL} translate pseudo ${WORK}/mygame.pot -o ${WORK}/marked.po)
run(0 ${TOOL} translate apply ${TITLE} ${WORK}/marked.po -o ${WORK}/marked)
expect_same_but_marks(${TOOL} ${TITLE} ${WORK}/marked)
foreach(title original marked)
  if(title STREQUAL "original")
    set(folder ${TITLE})
  else()
    set(folder ${WORK}/marked)
  endif()
  run(0 ${PLAYER} --headless --until 30000 --input ${INPUT} --save-dir ${WORK}/saves-${title}
      --dump-vars ${WORK}/${title}.json --text-log ${WORK}/${title}.log ${folder})
endforeach()
expect_same(${WORK}/original.json ${WORK}/marked.json)
expect_marked_log(${WORK}/marked.log)

run(0 ${TOOL} translate check ${TITLE})
run(0 ${TOOL} translate check ${TITLE} ${WORK}/marked.po)
run(1 ${TOOL} translate check ${TITLE} ${HERE}/tutorial-en.po)
expect_match("${last_output}" "endings.rsb:5:text:1: " "the long ending")
expect_no_match("${last_output}" "main.rsb" "the pages that fit")
