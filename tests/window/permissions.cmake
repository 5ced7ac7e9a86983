# SPDX-License-Identifier: MIT
# A page's permission requests put to the user over the real main window's page.
add_executable(window_permissions_test ${CMAKE_CURRENT_LIST_DIR}/permissions_test.cpp)
target_link_libraries(window_permissions_test PRIVATE lunvard_window lunvard_test_support GTest::gtest)
lunvard_display_test(NAME window_permissions COMMAND $<TARGET_FILE:window_permissions_test> TIMEOUT 600)
