# The labels' pixel font, a cell picture of its "A" and "B" for a glyph-picture caption, and an
# animated two-cell picture (red and blue cells, then yellow and green, 100 ms each).
set(pictures ${WORK}/pictures)
file(MAKE_DIRECTORY ${pictures})
run("" ${TOOL} font --from ${TITLE}/label.txt -o ${WORK}/title/label.rft)
# "A" twice: a character gets one cell, and the map text printed says which.
execute_process(COMMAND ${TOOL} glyphsheet --font ${WORK}/title/label.rft --size 8 --cell 8x8 --chars-hex 414241
                        ${WORK}/title/sheet.brm RESULT_VARIABLE status OUTPUT_VARIABLE map ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT map STREQUAL "AB\n" OR NOT err STREQUAL "")
  message(FATAL_ERROR "rukotool glyphsheet: status ${status}, map text '${map}'\n${err}")
endif()
run("" ${TOOL} png 16x4 ${pictures}/a.png --rect 0,0,8,4,0x0000FF --rect 8,0,8,4,0xFF0000)
run("" ${TOOL} png 16x4 ${pictures}/b.png --rect 0,0,8,4,0x00FFFF --rect 8,0,8,4,0x00FF00)
run("" ${TOOL} image ${pictures}/a.png ${pictures}/b.png ${WORK}/title/anim.brm --delay 100)
