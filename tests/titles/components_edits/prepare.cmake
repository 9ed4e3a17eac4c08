# The text boxes' pixel font.
run("" ${TOOL} font --from ${TITLE}/box.txt -o ${WORK}/title/box.rft)
