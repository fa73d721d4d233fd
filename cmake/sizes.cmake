# Reads named numbers from the headers the program is built with, so that a
# CMake check holds the same number as the C++: the fixed sizes of
# platform/sizes.h, or any header written one `const <type> kName = <number>;`
# a line. Included by the build and by the check scripts that run with cmake -P.
get_filename_component(ZV_SIZES_HEADER ${CMAKE_CURRENT_LIST_DIR}/../platform/sizes.h ABSOLUTE)

# The value of the constant name ("const int32_t name = 123;") of header in out_var.
function(zv_constant header name out_var)
  if(NOT CMAKE_SCRIPT_MODE_FILE)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${header})
  endif()
  file(STRINGS ${header} line REGEX "[ \t]${name} = [0-9]+;")
  if(NOT line)
    message(FATAL_ERROR "${header} has no constant ${name}")
  endif()
  string(REGEX MATCH "[ \t]${name} = ([0-9]+)" matched "${line}")
  set(${out_var} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

# The same for a fixed size of platform/sizes.h.
function(zv_size name out_var)
  zv_constant(${ZV_SIZES_HEADER} ${name} value)
  set(${out_var} ${value} PARENT_SCOPE)
endfunction()
