# SPDX-License-Identifier: MIT
# The window's own start-up: the order of its construction and an engine view that comes after
# the first frame, on a display of its own.
add_executable(window_start_up_test ${CMAKE_CURRENT_LIST_DIR}/start_up_test.cpp)
target_link_libraries(window_start_up_test PRIVATE lunvard_window lunvard_test_support GTest::gtest)
lunvard_display_test(NAME window_start_up COMMAND $<TARGET_FILE:window_start_up_test> TIMEOUT 600)
