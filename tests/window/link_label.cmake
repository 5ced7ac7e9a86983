# SPDX-License-Identifier: MIT
# The address of the link under the pointer, over the real main window's page, read by a reader.
add_executable(window_link_label_test ${CMAKE_CURRENT_LIST_DIR}/link_label_test.cpp)
target_link_libraries(window_link_label_test PRIVATE lunvard_window lunvard_test_support GTest::gtest)
target_compile_definitions(window_link_label_test PRIVATE READER_PY="${CMAKE_CURRENT_LIST_DIR}/reader.py")
lunvard_display_test(NAME window_link_label COMMAND $<TARGET_FILE:window_link_label_test> TIMEOUT 300)
