# The message font: IPAGothic at 16 and 8 pixels, committed in text form with the words tests.
run("" ${TOOL} font --from ${TITLE}/../../words/fixtures/msg16.txt -o ${WORK}/title/msg16.rft)
run("" ${TOOL} font --from ${TITLE}/../../words/fixtures/msg8.txt -o ${WORK}/title/msg8.rft)
