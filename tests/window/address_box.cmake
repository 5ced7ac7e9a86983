# SPDX-License-Identifier: MIT
# The address box's rules, without a display.
add_executable(completion_edit_test ${CMAKE_CURRENT_LIST_DIR}/completion_edit_test.cpp)
target_link_libraries(completion_edit_test PRIVATE lunvard_completion_edit GTest::gtest GTest::gtest_main)
add_test(NAME window_completion_edit COMMAND completion_edit_test)

# The real box in a real window, driven by real X input.
find_package(X11 REQUIRED)
add_executable(address_box_test ${CMAKE_CURRENT_LIST_DIR}/address_box_test.cpp)
target_include_directories(address_box_test PRIVATE ${X11_INCLUDE_DIR})
target_link_libraries(address_box_test PRIVATE lunvard_address_box lunvard_test_support GTest::gtest ${X11_LIBRARIES})
lunvard_display_test(NAME window_address_box COMMAND $<TARGET_FILE:address_box_test> TIMEOUT 600)
