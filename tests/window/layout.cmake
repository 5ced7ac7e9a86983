# The layout timer, full-screen mode and the page-information menu, in the real window on a
# display of its own, driven by real X input where a person's action is meant.
foreach(group layout page_info)
  add_executable(window_${group}_test ${CMAKE_CURRENT_LIST_DIR}/${group}_test.cpp)
  target_link_libraries(window_${group}_test PRIVATE lunvard_window lunvard_test_support GTest::gtest)
  add_test(NAME window_${group}
           COMMAND ${CMAKE_SOURCE_DIR}/tests/support/with-display.sh $<TARGET_FILE:window_${group}_test>)
  set_tests_properties(window_${group} PROPERTIES TIMEOUT 900)
endforeach()
