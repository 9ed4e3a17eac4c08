# The pictures as JPEG blocks: rectangles on a fill, and the Debian logo (an RGBA PNG).
run("" ${TOOL} png 160x120 ${WORK}/back.png --fill 0x6080A0 --rect 10,10,60,40,0xF0F0F0 --rect 90,70,50,30,0x103070)
run("" ${TOOL} image ${WORK}/back.png ${WORK}/title/back.brm --jpeg 85)
run("" ${TOOL} image ${TITLE}/../../graphics/codec_debian_logo.png ${WORK}/title/logo.brm --jpeg 90)
