# Fails when a file includes what its place forbids, so that the includes
# can form no cycle and each room keeps to its own:
#  - the folders are layers: platform/ at the bottom, then messages/,
#    upgrade/ and installer/ (the core), tools/ and tests/; a folder
#    includes only its own and the ones below it;
#  - the sides of the platform (platform/posix/, platform/dos/) are seen by
#    no other part of the program: the core and platform/'s own headers
#    know platform/ alone, and neither side includes the other; tools/ and
#    tests/ may build on a side;
#  - the rooms of tools/ (release/, dos/, standins/, ...) include none of
#    each other;
#  - in tests/, the test oracle (spec/) includes nothing of the project
#    but itself, the fake platform (fake/) only platform/ and the oracle,
#    tests/support/ both, and a group of tests (unit/, e2e/, dos/, ...)
#    those three and what it tests, never another group;
#  - an include names its file by project path: a path that climbs ("../")
#    hides which folder it reaches into.
#   -DSOURCE=project root (-DLISTING=file of "path: #include line" rows
#    to check those rows alone)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/report.cmake)
set(layers platform messages upgrade installer tools tests)
set(shared spec fake support)  # the shared rooms of tests/, lowest first

# Rows of "path: include line", from the files or from a listing.
set(rows)
if(DEFINED LISTING)
  file(STRINGS ${LISTING} rows REGEX "^[^#].*: *#include")
else()
  foreach(folder ${layers})
    file(GLOB_RECURSE files ${SOURCE}/${folder}/*.h ${SOURCE}/${folder}/*.cpp ${SOURCE}/${folder}/*.S
         ${SOURCE}/${folder}/*.c)
    list(FILTER files EXCLUDE REGEX "/node_modules/")
    foreach(file ${files})
      file(RELATIVE_PATH shown ${SOURCE} ${file})
      file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
      foreach(line ${includes})
        list(APPEND rows "${shown}: ${line}")
      endforeach()
    endforeach()
  endforeach()
endif()

# The room of a path below a folder that has rooms: "tests/dos/x.cpp" -> dos.
function(room_of path out_var)
  if(path MATCHES "^(platform|tools|tests)/([a-z0-9_]+)/")
    set(${out_var} ${CMAKE_MATCH_2} PARENT_SCOPE)
  else()
    set(${out_var} "" PARENT_SCOPE)
  endif()
endfunction()

set(faults)
foreach(row ${rows})
  string(REGEX REPLACE ":.*" "" shown "${row}")
  string(REGEX REPLACE "^[^:]*: *" "" line "${row}")
  string(REGEX MATCH "^[a-z0-9_]+" folder "${shown}")
  list(FIND layers ${folder} rank)
  room_of(${shown} room)
  string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" target "${line}")
  if(target MATCHES "(^|/)\\.\\./")
    list(APPEND faults "${shown} includes ${target}, climbing out of its folder")
    continue()
  endif()
  if(NOT target MATCHES "^([a-z0-9_]+)/")
    continue()  # a file beside it
  endif()
  set(targetFolder ${CMAKE_MATCH_1})
  list(FIND layers ${targetFolder} targetRank)
  if(targetRank LESS 0)
    continue()
  endif()
  room_of(${target} targetRoom)
  if(targetRank GREATER rank)
    list(APPEND faults "${shown} includes ${targetFolder}/")
  elseif(folder STREQUAL "tests" AND room STREQUAL "spec" AND NOT target MATCHES "^tests/spec/")
    list(APPEND faults "${shown} includes ${target}: the oracle stands apart")
  elseif(folder STREQUAL "tests" AND room STREQUAL "fake" AND NOT target MATCHES "^(platform|tests/spec|tests/fake)/")
    list(APPEND faults "${shown} includes ${target}: the fake platform builds on platform/ and the oracle alone")
  elseif(targetRoom STREQUAL "" OR (targetRoom STREQUAL room AND targetFolder STREQUAL folder))
    # a folder's own headers, or its own room
  elseif(targetFolder STREQUAL "platform")
    if(rank LESS 4)
      list(APPEND faults "${shown} includes platform/${targetRoom}/")
    endif()
  elseif(targetFolder STREQUAL "tools")
    if(folder STREQUAL "tools")
      list(APPEND faults "${shown} includes tools/${targetRoom}/")
    endif()
  else()
    list(FIND shared "${room}" roomShared)
    list(FIND shared ${targetRoom} targetShared)
    if(targetShared LESS 0 OR (roomShared GREATER_EQUAL 0 AND targetShared GREATER_EQUAL roomShared))
      list(APPEND faults "${shown} includes tests/${targetRoom}/")
    endif()
  endif()
endforeach()
list(LENGTH rows count)
zv_report("${faults}" "includes break the layers" "${count} includes, every one within the layers")
