# SPDX-License-Identifier: MIT
# The engine's own dialogs inside the main window's page, measured against the same dialogs in a
# plain GTK program.
add_executable(plain_page_dialog ${CMAKE_CURRENT_LIST_DIR}/plain_page_dialog.cpp)
target_link_libraries(plain_page_dialog PRIVATE PkgConfig::WEBKIT PkgConfig::GTK3)
add_executable(window_page_dialogs_test ${CMAKE_CURRENT_LIST_DIR}/page_dialogs_test.cpp)
target_link_libraries(window_page_dialogs_test PRIVATE lunvard_window lunvard_test_support GTest::gtest)
lunvard_display_test(NAME window_page_dialogs
  COMMAND $<TARGET_FILE:window_page_dialogs_test> $<TARGET_FILE:plain_page_dialog> TIMEOUT 600)
