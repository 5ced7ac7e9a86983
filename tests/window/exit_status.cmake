# SPDX-License-Identifier: MIT
# The status the program ends with when its web view cannot be made: the whole run, from the
# application object to the end of its loop, in a child process on a display of its own.
add_executable(window_exit_status_test ${CMAKE_CURRENT_LIST_DIR}/exit_status_test.cpp)
target_link_libraries(window_exit_status_test PRIVATE lunvard_window lunvard_test_support GTest::gtest GTest::gtest_main)
lunvard_display_test(NAME window_exit_status COMMAND $<TARGET_FILE:window_exit_status_test> TIMEOUT 300)
