# The cinema loaded in the middle of its film shows, at the same film frame, the picture of the
# run that went on without the load: frame 52 at 1515 ms, and after the load (1680 ms, the saved
# frame shown for two frames, then time running again) at 2160 ms.
execute_process(COMMAND ${TOOL} compare ${WORK}/expected_1515.png ${WORK}/expected_2160.png --tolerance 0
                RESULT_VARIABLE differ OUTPUT_VARIABLE report ERROR_VARIABLE report)
if(differ)
  message(FATAL_ERROR "the loaded cinema's picture differs from the uninterrupted one: ${report}")
endif()
