# The menu's item font (the menus title's).
run("" ${TOOL} font --from ${TITLE}/../components_menus/caption.txt -o ${WORK}/title/caption.rft)
