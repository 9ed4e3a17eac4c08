# The documents: the reference pages must equal what the player's tables give (regenerate them
# with scripts/docs).
add_test(NAME docs_generated_pages
  COMMAND $<TARGET_FILE:rukotool> doc --check ${PROJECT_SOURCE_DIR}/docs)
