# The films, made from their text form, and the snowflake of the particle track.
foreach(film fx slide)
  run("" ${TOOL} film make ${TITLE}/${film}.txt ${WORK}/title/${film}.rmt)
endforeach()
file(MAKE_DIRECTORY ${WORK}/pictures)
run("" ${TOOL} png 2x2 ${WORK}/pictures/flake.png --fill 0xFFFFFF)
run("" ${TOOL} image ${WORK}/pictures/flake.png ${WORK}/title/flake.brm)
