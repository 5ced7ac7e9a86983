# SPDX-License-Identifier: MIT
# The program on the desktops people have: no display at all, Wayland, scale 2, a screen reader.
add_test(NAME window_no_display COMMAND ${CMAKE_CURRENT_LIST_DIR}/no_display.sh $<TARGET_FILE:lunvard>)

# The same window tests on X11 at scale 1 and 2 and on Wayland with client-side decorations.
add_executable(window_desktops_test ${CMAKE_CURRENT_LIST_DIR}/desktops_test.cpp)
target_link_libraries(window_desktops_test PRIVATE lunvard_window lunvard_test_support GTest::gtest)
lunvard_display_test(NAME window_desktops_x11 COMMAND $<TARGET_FILE:window_desktops_test>)
lunvard_display_test(NAME window_desktops_x11_scale2
  COMMAND --size 2560x2048 env GDK_SCALE=2 $<TARGET_FILE:window_desktops_test>)
add_test(NAME window_desktops_wayland
         COMMAND ${CMAKE_SOURCE_DIR}/tests/support/with-wayland.sh $<TARGET_FILE:window_desktops_test>)
# And in a weston with a seat, inside Xvfb, at scale 1 and 2: the tests that need a key or the
# focus moving between windows run there.
lunvard_display_test(NAME window_desktops_wayland_seat
  COMMAND ${CMAKE_SOURCE_DIR}/tests/support/with-wayland.sh --on-x11 $<TARGET_FILE:window_desktops_test>)
lunvard_display_test(NAME window_desktops_wayland_scale2
  COMMAND --size 2560x2048 ${CMAKE_SOURCE_DIR}/tests/support/with-wayland.sh --on-x11 --scale 2
          $<TARGET_FILE:window_desktops_test>)
set_tests_properties(window_desktops_x11 window_desktops_x11_scale2 window_desktops_wayland window_desktops_wayland_seat
  window_desktops_wayland_scale2 PROPERTIES TIMEOUT 600)

# Start, an open, the list down and up over the page, F12 there and back and "Выход", with every
# GTK critical fatal: on X11, and on Wayland in a weston that has a seat, as a desktop has.
lunvard_display_test(NAME window_clean_run
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/clean_run.sh $<TARGET_FILE:lunvard> TIMEOUT 300)
lunvard_display_test(NAME window_clean_run_wayland
  COMMAND ${CMAKE_SOURCE_DIR}/tests/support/with-wayland.sh --on-x11
          ${CMAKE_CURRENT_LIST_DIR}/clean_run.sh $<TARGET_FILE:lunvard> TIMEOUT 300)
# The same under a screen reader that reads the whole tree at every step, after a start whose URL
# file cannot be read: the tree read while the error box shows and after it.
lunvard_display_test(NAME window_clean_run_reader
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/clean_run.sh --reader $<TARGET_FILE:lunvard> TIMEOUT 300)

# What a screen reader reads, through AT-SPI, with 100,000 remembered addresses, on X11 and Wayland.
lunvard_display_test(NAME window_accessibility
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/accessibility.py $<TARGET_FILE:lunvard> TIMEOUT 300)
lunvard_display_test(NAME window_accessibility_wayland
  COMMAND ${CMAKE_SOURCE_DIR}/tests/support/with-wayland.sh --on-x11
          /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/accessibility.py $<TARGET_FILE:lunvard> TIMEOUT 300)

# Every way the program ends, under a screen reader that has read its tree: "Выход" after an open,
# the close button, full screen before "Выход", and a page window open at "Выход".
lunvard_display_test(NAME window_reader_exit
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/reader_exit.py $<TARGET_FILE:lunvard> TIMEOUT 600)
