# The second run over the same save folder: the pages read in the first run are read.
run("" ${PLAYER} --headless --until 3000 --save-dir ${WORK}/saves --dump-vars ${WORK}/vars_2.json
    --text-log ${WORK}/text_2.log ${WORK}/title)
expect_same(${TITLE}/expected_2.json ${WORK}/vars_2.json "the variables of the second run")
expect_same(${TITLE}/expected_text_2.log ${WORK}/text_2.log "the text log of the second run")
