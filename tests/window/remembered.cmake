# SPDX-License-Identifier: MIT
# What the real window remembers: bytes kept through the box, other programs' saves taken in.
add_executable(window_remembered_test ${CMAKE_CURRENT_LIST_DIR}/remembered_test.cpp)
target_link_libraries(window_remembered_test PRIVATE lunvard_window lunvard_test_support GTest::gtest)
lunvard_display_test(NAME window_remembered COMMAND $<TARGET_FILE:window_remembered_test> TIMEOUT 900)
