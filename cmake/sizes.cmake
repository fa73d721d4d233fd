# Reads the fixed limits from the header the program is built with, so that
# a CMake check holds the same number as the C++. Included by the build and
# by the check scripts that run with cmake -P.
get_filename_component(ZV_SIZES_HEADER ${CMAKE_CURRENT_LIST_DIR}/../platform/sizes.h ABSOLUTE)
if(NOT CMAKE_SCRIPT_MODE_FILE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ZV_SIZES_HEADER})
endif()

# The value of the constant name ("const int32_t name = 123;") in out_var.
function(zv_size name out_var)
  file(STRINGS ${ZV_SIZES_HEADER} line REGEX "[ \t]${name} = [0-9]+;")
  if(NOT line)
    message(FATAL_ERROR "${ZV_SIZES_HEADER} has no constant ${name}")
  endif()
  string(REGEX MATCH "[ \t]${name} = ([0-9]+)" matched "${line}")
  set(${out_var} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()
