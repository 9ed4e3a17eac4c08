# The picture after the load is the picture at the save.
execute_process(COMMAND ${TOOL} compare ${WORK}/expected_1250.png ${WORK}/expected_1850.png --tolerance 0
                RESULT_VARIABLE differ OUTPUT_VARIABLE report ERROR_VARIABLE report)
if(differ)
  message(FATAL_ERROR "the picture after the load differs from the one at the save: ${report}")
endif()
