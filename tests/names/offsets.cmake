# Fails when a test writes a release-format offset out as a bare number.
# The format's numbers have one home among the tests, tests/spec/layout.h,
# and a test names them from there, so that a change to the format is one
# edit there rather than a hunt for every copy. A number counts when it lies
# from kProgramLimit to kHeaderSize, where the key stretch, the key run, the
# table and the header's end lie, written in digits or with digit groups; a
# name, a hexadecimal number or a number outside that range does not.
#   -DGROUPS_DIR=tests (every test source but tests/spec/) | -DFILES=a;b
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/report.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/sizes.cmake)
set(LAYOUT ${CMAKE_CURRENT_LIST_DIR}/../spec/layout.h)
zv_constant(${LAYOUT} kProgramLimit first)
zv_constant(${LAYOUT} kHeaderSize last)

if(DEFINED FILES)
  set(files ${FILES})
  get_filename_component(root ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
else()
  get_filename_component(root ${GROUPS_DIR} ABSOLUTE)
  file(GLOB_RECURSE files ${root}/*.cpp ${root}/*.h ${root}/*.S ${root}/*.sh ${root}/*.js ${root}/*.py
       ${root}/*.cmake ${root}/CMakeLists.txt)
  list(FILTER files EXCLUDE REGEX "/node_modules/|^${root}/spec/")
endif()

set(found)
foreach(file ${files})
  file(READ ${file} text)
  if(NOT text MATCHES "[0-9][0-9],?[0-9][0-9][0-9]")
    continue()
  endif()
  # Only what can make a number stays, so that the lines split cleanly as
  # a list; names (which take a hexadecimal number's digits with them) and
  # decimal fractions then go, and what is left are whole numbers, some
  # with digit groups.
  string(REGEX REPLACE "[^0-9A-Za-z_.,\n]" " " text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(lineNumber 0)
  foreach(line IN LISTS lines)
    math(EXPR lineNumber "${lineNumber} + 1")
    if(NOT line MATCHES "[0-9][0-9],?[0-9][0-9][0-9]")
      continue()
    endif()
    string(REGEX REPLACE "[0-9]*\\.[0-9]+" " " line "${line}")
    string(REGEX REPLACE "[A-Za-z_][A-Za-z0-9_]*" " " line "${line}")
    string(REGEX MATCHALL "[0-9][0-9,]*[0-9]" tokens "${line}")
    foreach(token ${tokens})
      if(token MATCHES "^[0-9][0-9]?[0-9]?(,[0-9][0-9][0-9])+$")
        string(REPLACE "," "" numbers "${token}")
      else()
        string(REPLACE "," ";" numbers "${token}")
      endif()
      foreach(number ${numbers})
        string(LENGTH "${number}" digits)
        if(digits LESS 10 AND NOT number LESS first AND NOT number GREATER last)
          file(RELATIVE_PATH shown ${root} ${file})
          list(APPEND found "${shown}:${lineNumber}: ${token}")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

list(LENGTH files fileCount)
zv_report("${found}" "bare release-format offsets in tests; name them from tests/spec/layout.h"
          "${fileCount} test files, no bare release-format offset")
