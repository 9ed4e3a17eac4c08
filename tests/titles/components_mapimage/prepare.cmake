# The pictures (a grey base, a hover animation red then yellow, 100 ms each) and the map file.
set(pictures ${WORK}/pictures)
file(MAKE_DIRECTORY ${pictures})
run("" ${TOOL} png 120x80 ${pictures}/base.png --fill 0x808080 --rect 100,0,20,20,0xFF0000)
run("" ${TOOL} png 120x80 ${pictures}/red.png --fill 0x0000FF)
run("" ${TOOL} png 120x80 ${pictures}/yellow.png --fill 0x00FFFF)
run("" ${TOOL} image ${pictures}/base.png ${WORK}/title/base.brm)
run("" ${TOOL} image ${pictures}/red.png ${pictures}/yellow.png ${WORK}/title/hover.brm --delay 100)
run("" ${TOOL} map ${TITLE}/areas.txt ${WORK}/title/areas.map)
