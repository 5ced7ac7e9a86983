# SPDX-License-Identifier: MIT
# A page's own full screen (requestFullscreen) with F12, Esc and the page leaving by itself in
# every order, in the real window: on X11 with openbox, and on Wayland in a weston with a seat.
add_executable(window_page_full_screen_test ${CMAKE_CURRENT_LIST_DIR}/page_full_screen_test.cpp)
target_link_libraries(window_page_full_screen_test PRIVATE lunvard_window lunvard_test_support GTest::gtest)
lunvard_display_test(NAME window_page_full_screen COMMAND $<TARGET_FILE:window_page_full_screen_test> TIMEOUT 600)
lunvard_display_test(NAME window_page_full_screen_wayland
  COMMAND ${CMAKE_SOURCE_DIR}/tests/support/with-wayland.sh --on-x11
          $<TARGET_FILE:window_page_full_screen_test> TIMEOUT 600)
