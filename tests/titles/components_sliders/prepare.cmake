# Track cells grey and green; thumb cells white, yellow, red; buttons grey shades; gauge bar green
# and trail red.
set(pictures ${WORK}/pictures)
file(MAKE_DIRECTORY ${pictures})
run("" ${TOOL} png 20x6 ${pictures}/track.png --fill 0x404040 --rect 10,0,10,6,0x00FF00)
run("" ${TOOL} png 24x10 ${pictures}/thumb.png --fill 0xFFFFFF --rect 8,0,8,10,0x00FFFF --rect 16,0,8,10,0x0000FF)
run("" ${TOOL} png 60x10 ${pictures}/buttons.png --fill 0x808080 --rect 10,0,10,10,0xC0C0C0 --rect 20,0,10,10,0xF0F0F0 --rect 40,0,10,10,0xC0C0C0 --rect 50,0,10,10,0xF0F0F0)
run("" ${TOOL} png 20x8 ${pictures}/gauge.png --fill 0x00FF00 --rect 10,0,10,8,0x0000FF)
run("" ${TOOL} image ${pictures}/track.png ${WORK}/title/track.brm)
run("" ${TOOL} image ${pictures}/thumb.png ${WORK}/title/thumb.brm)
run("" ${TOOL} image ${pictures}/buttons.png ${WORK}/title/buttons.brm)
run("" ${TOOL} image ${pictures}/gauge.png ${WORK}/title/gauge.brm)
