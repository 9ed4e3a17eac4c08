# The motion files, made from their text form.
foreach(film plain chained repeat106)
  run("" ${TOOL} film make ${TITLE}/${film}.txt ${WORK}/title/${film}.rmt)
endforeach()
