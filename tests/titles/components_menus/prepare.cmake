# The scroll bar's seven cells (6 x 6) and the check mark's two (4 x 4); the item font.
set(pictures ${WORK}/pictures)
file(MAKE_DIRECTORY ${pictures})
run("" ${TOOL} png 42x6 ${pictures}/scroll.png --fill 0x808080 --rect 6,0,6,6,0xFFFFFF --rect 18,0,6,6,0xFFFFFF --rect 24,0,6,6,0x404040 --rect 30,0,6,6,0x606060 --rect 36,0,6,6,0x00C0C0)
run("" ${TOOL} png 8x4 ${pictures}/check.png --fill 0x00FF00 --rect 4,0,4,4,0x0000FF)
run("" ${TOOL} image ${pictures}/scroll.png ${WORK}/title/scroll.brm)
run("" ${TOOL} image ${pictures}/check.png ${WORK}/title/check.brm)
run("" ${TOOL} font --from ${CMAKE_CURRENT_LIST_DIR}/caption.txt -o ${WORK}/title/caption.rft)
