# Remembered bytes through the real box in the real window: picked, completed and opened.
add_executable(window_address_bytes_test ${CMAKE_CURRENT_LIST_DIR}/address_bytes_test.cpp)
target_link_libraries(window_address_bytes_test PRIVATE lunvard_window lunvard_test_support GTest::gtest)
add_test(NAME window_address_bytes
         COMMAND ${CMAKE_SOURCE_DIR}/tests/support/with-display.sh $<TARGET_FILE:window_address_bytes_test>)
set_tests_properties(window_address_bytes PROPERTIES TIMEOUT 900)
