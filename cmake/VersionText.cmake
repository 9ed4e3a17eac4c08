# Writes OUT, the source of RukoVersionText(): VERSION, then what "git describe" says of SOURCE
# when it is a checkout. Run at every build; the file changes only when the text does.
execute_process(COMMAND git -C ${SOURCE} describe --always --dirty --tags
                OUTPUT_VARIABLE described OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE failed ERROR_QUIET)
set(text "${VERSION}")
if(NOT failed AND NOT described STREQUAL "")
  string(APPEND text " (git ${described})")
endif()
set(source "// Made by cmake/VersionText.cmake at build time.\nnamespace ruko {\nconst char* RukoVersionText()\n{\n    return \"${text}\";\n}\n} // namespace ruko\n")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
  if(old STREQUAL source)
    return()
  endif()
endif()
file(WRITE ${OUT} "${source}")
