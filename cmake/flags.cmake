# The compiler flags the targets share, as interface targets to link. The
# main build and the sanitized build both include this file; the DOS build,
# whose compile commands are not targets, reads the options back with
# zv_interface_options.

# Every target, tests included: a warning fails the build.
add_library(zv_warnings INTERFACE)
target_compile_options(zv_warnings INTERFACE -Wall -Wextra -Werror)

# Code that links no C++ runtime: the installer, host and DOS.
add_library(zv_no_runtime INTERFACE)
target_compile_options(zv_no_runtime INTERFACE -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables)

# The core, which the DOS program links with nothing but its platform: on
# the host too, so that what DOS could not link shows up here first.
add_library(zv_freestanding INTERFACE)
target_compile_options(zv_freestanding INTERFACE -ffreestanding)
target_link_libraries(zv_freestanding INTERFACE zv_no_runtime)

# The installer has to fit in front of the release's key bytes; the linker
# drops the sections nothing uses.
add_library(zv_small INTERFACE)
target_compile_options(zv_small INTERFACE -Os -ffunction-sections -fdata-sections)

# The compile options of the given interface targets, and of the interface
# targets they link, as one list in out_var.
function(zv_interface_options out_var)
  set(options)
  foreach(target ${ARGN})
    get_target_property(linked ${target} INTERFACE_LINK_LIBRARIES)
    if(linked)
      zv_interface_options(inner ${linked})
      list(APPEND options ${inner})
    endif()
    get_target_property(own ${target} INTERFACE_COMPILE_OPTIONS)
    list(APPEND options ${own})
  endforeach()
  set(${out_var} ${options} PARENT_SCOPE)
endfunction()
