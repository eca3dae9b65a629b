# Run as a script (cmake -DOUTPUT=<header> -DSOURCES=<files> -P RulesChecksum.cmake): writes the checksum of
# the numbers in the rules' sources (every constant, table and collision size they hold, comments left out)
# as a header, in the order of the sorted files. A changed number changes it; renaming, reformatting,
# rewording a comment or adding a file without numbers does not.
set(numbers "")
foreach(source IN LISTS SOURCES)
  file(READ "${source}" text)
  # Comments out: line comments, then block comments (none of the rules' strings hold comment marks).
  string(REGEX REPLACE "//[^\n]*" "" text "${text}")
  string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" text "${text}")
  # Each number as written, with what stands before it so that digits inside a name are not numbers.
  string(REGEX MATCHALL "[^A-Za-z0-9_.][0-9.][0-9.']*([eE][-+]?[0-9]+)?[fFuUlL]*" found " ${text}")
  foreach(item IN LISTS found)
    string(SUBSTRING "${item}" 1 -1 number)
    if(number MATCHES "[0-9]")
      string(APPEND numbers "${number} ")
    endif()
  endforeach()
endforeach()
string(SHA256 digest "${numbers}")
string(SUBSTRING "${digest}" 0 8 checksum)
set(content "// Made by the build from the numbers in the rules' sources: do not edit.\n#pragma once\n#include <cstdint>\n\ninline constexpr uint32_t rules_checksum = 0x${checksum}u;\n")
# Rewritten only when it changes, so that what includes it is not rebuilt for nothing.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL content)
  file(WRITE "${OUTPUT}" "${content}")
endif()
