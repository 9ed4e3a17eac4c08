# The menu's item font.
run("" ${TOOL} font --from ${TITLE}/caption.txt -o ${WORK}/title/caption.rft)
