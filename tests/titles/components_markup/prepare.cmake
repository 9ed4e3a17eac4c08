# The message font (IPAGothic at 16 and 8 pixels, in text form with the words tests) and a green
# square for IMG.
run("" ${TOOL} font --from ${TITLE}/../../words/fixtures/msg16.txt -o ${WORK}/title/msg16.rft)
run("" ${TOOL} font --from ${TITLE}/../../words/fixtures/msg8.txt -o ${WORK}/title/msg8.rft)
run("" ${TOOL} png 10x10 ${WORK}/dot.png --fill 0x00FF00)
run("" ${TOOL} image ${WORK}/dot.png ${WORK}/title/dot.brm)
