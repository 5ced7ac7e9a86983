# SPDX-License-Identifier: MIT
# Closing the main window and the windows pages open, with a page that asks before it goes, in
# the real window on a display of its own, typed into and answered with real X input.
add_executable(window_closing_test ${CMAKE_CURRENT_LIST_DIR}/closing_test.cpp)
target_link_libraries(window_closing_test PRIVATE lunvard_window lunvard_test_support GTest::gtest)
target_compile_definitions(window_closing_test PRIVATE READER_PY="${CMAKE_CURRENT_LIST_DIR}/reader.py")
lunvard_display_test(NAME window_closing COMMAND $<TARGET_FILE:window_closing_test> TIMEOUT 900)
