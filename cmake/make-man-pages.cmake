# cmake -DKXD="WORD|..." -DHELP2MAN=... -DVERSION=... -DOUT=DIR -P make-man-pages.cmake
# Makes kxd.1.gz and kxd-COMMAND.1.gz for every command kxd --help lists,
# with help2man from each help, into DIR (left holding those pages only).
# KXD is the command that runs kxd: its path, after an emulator's words in
# a cross build ('|' between words). SOURCE_DATE_EPOCH, when set, dates
# the pages.

string(REPLACE "|" ";" _run "${KXD}")
execute_process(COMMAND ${_run} --help OUTPUT_VARIABLE _help RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "${KXD} --help failed (${_rc}): no manual pages")
endif()

# help2man runs its program through the shell: each word quoted.
set(_program "")
foreach(_word ${_run})
  string(REPLACE "'" "'\\''" _word "${_word}")
  string(APPEND _program " '${_word}'")
endforeach()

# "kxd: build, check ..." first, then "  NAME   What it does" lines below
# "Subcommands:" until a blank line.
string(REGEX MATCH "^kxd: ([^\n]*)" _ "${_help}")
set(_names kxd)
set(_kxd_what "${CMAKE_MATCH_1}")
string(REGEX MATCH "\nSubcommands:\n(([^\n]+\n)+)" _ "${_help}")
string(REPLACE "\n" ";" _lines "${CMAKE_MATCH_1}")
foreach(_line ${_lines})
  if(_line MATCHES "^  ([a-z0-9-]+) +(.+)$")
    list(APPEND _names kxd-${CMAKE_MATCH_1})
    set(_kxd-${CMAKE_MATCH_1}_what "${CMAKE_MATCH_2}")
  endif()
endforeach()
list(LENGTH _names _count)
if(_count LESS 2)
  message(FATAL_ERROR "${KXD} --help lists no commands: no manual pages")
endif()

file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
# Each page names the others, a comma after each but the last.
set(_see_also "")
foreach(_name ${_names})
  string(APPEND _see_also ".BR ${_name} (1),\n")
endforeach()
foreach(_name ${_names})
  string(REPLACE "kxd-" "" _command "${_name}")
  if(_name STREQUAL "kxd")
    set(_option "--help")
  else()
    set(_option "${_command} --help")
  endif()
  string(REPLACE "\n.BR ${_name} (1)," "" _others "\n${_see_also}")
  string(REGEX REPLACE ",\n$" "\n" _others "${_others}")
  file(WRITE ${OUT}/${_name}.h2m "[SEE ALSO]${_others}")
  execute_process(
    COMMAND ${HELP2MAN} --no-info --no-discard-stderr "--version-string=${_name} ${VERSION}"
            "--help-option=${_option}" "--name=${_${_name}_what}" --section=1
            --include=${OUT}/${_name}.h2m --output=${OUT}/${_name}.1 "${_program}"
    RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "help2man failed for ${_name} (${_rc})")
  endif()
  file(REMOVE ${OUT}/${_name}.h2m)
  # As Debian installs manual pages: gzip -9, without name or time.
  execute_process(COMMAND gzip -9nf ${OUT}/${_name}.1 RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "gzip of ${_name}.1 failed (${_rc})")
  endif()
endforeach()
