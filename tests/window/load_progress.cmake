# SPDX-License-Identifier: MIT
# The load progress of the page in the real main window's address box.
add_executable(window_load_progress_test ${CMAKE_CURRENT_LIST_DIR}/load_progress_test.cpp)
target_link_libraries(window_load_progress_test PRIVATE lunvard_window lunvard_test_support GTest::gtest)
lunvard_display_test(NAME window_load_progress COMMAND $<TARGET_FILE:window_load_progress_test> TIMEOUT 300)
