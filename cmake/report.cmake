# The end of a check script (cmake -P): the faults it found, one a line
# under a heading that counts them, as a failure; or the one line that says
# what was checked.
#   zv_report(faults "test names break the rule" "12 test names, all within the rule")
# The heading follows the count of faults, and "of N" where given as the
# fourth argument.
function(zv_report faults heading passed)
  list(LENGTH faults count)
  if(count GREATER 0)
    set(of "")
    if(ARGC GREATER 3)
      set(of " of ${ARGV3}")
    endif()
    string(REPLACE ";" "\n  " faults "${faults}")
    message(FATAL_ERROR "${count}${of} ${heading}:\n  ${faults}")
  endif()
  message(STATUS "${passed}")
endfunction()
