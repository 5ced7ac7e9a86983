# SPDX-License-Identifier: MIT
# A test that needs a display of its own: its command runs under with-display.sh, which starts
# Xvfb with openbox on a free display and ends them with the command.
#   lunvard_display_test(NAME name COMMAND program [args...] [TIMEOUT seconds] [LABELS labels...])
set(LUNVARD_WITH_DISPLAY ${CMAKE_CURRENT_LIST_DIR}/with-display.sh CACHE INTERNAL "The display-test wrapper")

function(lunvard_display_test)
  cmake_parse_arguments(PARSE_ARGV 0 test "" "NAME;TIMEOUT" "COMMAND;LABELS")
  if(NOT test_NAME OR NOT test_COMMAND)
    message(FATAL_ERROR "lunvard_display_test needs NAME and COMMAND")
  endif()
  add_test(NAME ${test_NAME} COMMAND ${LUNVARD_WITH_DISPLAY} ${test_COMMAND})
  # A display, a window manager, the program and its engine's processes keep several cores busy
  # at start; counting four keeps a parallel run from starving the windows it waits on.
  set_tests_properties(${test_NAME} PROPERTIES PROCESSORS 4)
  if(test_TIMEOUT)
    set_tests_properties(${test_NAME} PROPERTIES TIMEOUT ${test_TIMEOUT})
  endif()
  if(test_LABELS)
    set_tests_properties(${test_NAME} PROPERTIES LABELS "${test_LABELS}")
  endif()
endfunction()
