# SPDX-License-Identifier: MIT
# The keys every browser has, pressed with real X input on the real window.
add_executable(window_keys_test ${CMAKE_CURRENT_LIST_DIR}/keys_test.cpp)
target_link_libraries(window_keys_test PRIVATE lunvard_window lunvard_test_support GTest::gtest)
lunvard_display_test(NAME window_keys COMMAND $<TARGET_FILE:window_keys_test> TIMEOUT 900)
