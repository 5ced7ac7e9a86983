# SPDX-License-Identifier: MIT
# The layout timer, full-screen mode and the page-information menu, in the real window on a
# display of its own, driven by real X input where a person's action is meant.
foreach(group layout page_info)
  add_executable(window_${group}_test ${CMAKE_CURRENT_LIST_DIR}/${group}_test.cpp)
  target_link_libraries(window_${group}_test PRIVATE lunvard_window lunvard_test_support GTest::gtest)
  lunvard_display_test(NAME window_${group} COMMAND $<TARGET_FILE:window_${group}_test> TIMEOUT 900)
endforeach()
