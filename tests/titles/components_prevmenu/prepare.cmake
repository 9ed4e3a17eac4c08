# The menu (XML, and an old record-form one in a folder) and its 20 x 10 button pictures and
# 40 x 30 previews; the settle picture has three frames of 100 ms, its preview two.
set(pictures ${WORK}/pictures)
file(MAKE_DIRECTORY ${pictures} ${WORK}/title/menus)
foreach(picture "a 20x10 0x808080" "in 20x10 0xC0C0C0" "down 20x10 0x00C000" "toggled 20x10 0xC00000"
             "off 20x10 0x202020" "s1 20x10 0x0000FF" "s2 20x10 0x00FFFF" "s3 20x10 0xFF00FF"
             "pa 40x30 0x00C000" "pb 40x30 0xC00000" "pin 40x30 0xFFFFFF" "p1 40x30 0x00FFFF" "p2 40x30 0x0080FF")
  separate_arguments(parts UNIX_COMMAND ${picture})
  list(GET parts 0 name)
  list(GET parts 1 size)
  list(GET parts 2 colour)
  run("" ${TOOL} png ${size} ${pictures}/${name}.png --fill ${colour})
endforeach()
foreach(name a in down toggled off pa pb pin)
  run("" ${TOOL} image ${pictures}/${name}.png ${WORK}/title/${name}.brm)
endforeach()
run("" ${TOOL} image ${pictures}/s1.png ${pictures}/s2.png ${pictures}/s3.png ${WORK}/title/settle.brm --delay 100)
run("" ${TOOL} image ${pictures}/p1.png ${pictures}/p2.png ${WORK}/title/sprev.brm --delay 100)
run("" ${TOOL} menu make ${TITLE}/menu.txt ${WORK}/title/menu.xml)
run("" ${TOOL} film make ${TITLE}/glow.txt ${WORK}/title/glow.rmt)
run("" ${TOOL} menu make ${TITLE}/old.txt ${WORK}/title/menus/old.pmf --record 106)
