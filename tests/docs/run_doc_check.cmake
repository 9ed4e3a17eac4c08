# What keeps the documents fresh: on a copy of docs/, 'rukotool doc --check' fails naming a
# generated page that was edited by hand and a rukotool command that docs/tools.md has no section
# for; '--write' rewrites the page (and only it) and leaves the missing section to be written;
# with both mended, --check passes. TOOL, DOCS and WORK are given.
cmake_minimum_required(VERSION 3.25)

function(doc expect_status)
  execute_process(COMMAND ${TOOL} doc ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT status EQUAL expect_status)
    message(FATAL_ERROR "rukotool doc ${ARGN}: status ${status}, expected ${expect_status}\n${out}${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
  set(last_error "${err}" PARENT_SCOPE)
endfunction()

function(expect_text text what)
  string(FIND "${text}" "${what}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "expected \"${what}\" in:\n${text}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK})
file(COPY ${DOCS}/ DESTINATION ${WORK})
doc(0 --check ${WORK})

# A hand edit of a generated page, and a command without its section.
file(APPEND ${WORK}/properties.md "| 171 | `PR_EXTRA` | int | all | 0 | 0 | edited by hand |\n")
file(READ ${WORK}/tools.md tools)
string(REPLACE "\n### rukotool tone\n" "\n### tone\n" broken "${tools}")
file(WRITE ${WORK}/tools.md "${broken}")
doc(1 --check ${WORK})
expect_text("${last_error}" "${WORK}/properties.md differs from what the tables give")
expect_text("${last_error}" "tools.md has no section \"### rukotool tone\"")
string(FIND "${last_error}" "functions.md" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "a page that is fresh was reported:\n${last_error}")
endif()

# --write mends what is generated; the missing section still fails until it is written.
doc(1 --write ${WORK})
expect_text("${last_output}" "wrote ${WORK}/properties.md")
file(READ ${WORK}/properties.md mended)
file(READ ${DOCS}/properties.md committed)
if(NOT mended STREQUAL committed)
  message(FATAL_ERROR "--write did not give the committed properties.md")
endif()
file(WRITE ${WORK}/tools.md "${tools}")
doc(0 --check ${WORK})

# The command section of scenario.md is found between its markers; without them nothing is
# written and the page is named.
file(READ ${WORK}/scenario.md scenario)
string(REPLACE "<!-- end: rukotool doc commands -->" "" unmarked "${scenario}")
file(WRITE ${WORK}/scenario.md "${unmarked}")
doc(1 --check ${WORK})
expect_text("${last_error}" "scenario.md: no section between")
