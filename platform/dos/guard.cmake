# Fails when the core's DOS objects need a symbol that no core object
# defines and that is neither an operation of platform.h nor one of the
# memory functions the compiler calls: such a symbol (a libgcc helper, a
# library function) has nothing to link against in the DOS program.
#   -DNM=nm -DPLATFORM=platform.h -DOBJECTS=a.o;b.o -DSTAMP=file
cmake_policy(SET CMP0057 NEW)
file(READ ${PLATFORM} header)
string(REGEX REPLACE "//[^\n]*" "" header "${header}")
string(REGEX MATCHALL "[A-Z][A-Za-z0-9]*\\(" calls "${header}")
set(allowed memcpy memset memcmp strlen)
foreach(call ${calls})
  string(REPLACE "(" "" name ${call})
  list(APPEND allowed ${name})
endforeach()

execute_process(COMMAND ${NM} -C --undefined-only ${OBJECTS}
                OUTPUT_VARIABLE undefined RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${NM} failed on the core's objects")
endif()
execute_process(COMMAND ${NM} -C --defined-only ${OBJECTS} OUTPUT_VARIABLE defined)

# "         U OpenHandle(char const*)" -> OpenHandle
function(symbol_names text out_var)
  string(REPLACE "\n" ";" lines "${text}")
  set(names)
  foreach(line ${lines})
    if(line MATCHES "^[0-9a-f ]* [A-Za-z] ([^( ]+)")
      list(APPEND names ${CMAKE_MATCH_1})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES names)
  set(${out_var} ${names} PARENT_SCOPE)
endfunction()
symbol_names("${undefined}" needed)
symbol_names("${defined}" provided)

set(external)
set(foreign)
foreach(name ${needed})
  if(NOT name IN_LIST provided)
    list(APPEND external ${name})
    if(NOT name IN_LIST allowed)
      list(APPEND foreign ${name})
    endif()
  endif()
endforeach()
if(foreign)
  string(REPLACE ";" ", " foreign "${foreign}")
  message(FATAL_ERROR "the core needs symbols the DOS program cannot provide: ${foreign}")
endif()
list(SORT external)
string(REPLACE ";" "\n" external "${external}")
file(WRITE ${STAMP} "${external}\n")
