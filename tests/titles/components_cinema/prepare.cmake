# The films, made from their text form.
foreach(film global repeat106 repeat107 wipe)
  run("" ${TOOL} film make ${TITLE}/${film}.txt ${WORK}/title/${film}.rmt)
endforeach()
