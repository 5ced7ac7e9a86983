# The program on the desktops people have: no display at all, Wayland, scale 2, a screen reader.
add_test(NAME window_no_display COMMAND ${CMAKE_CURRENT_LIST_DIR}/no_display.sh $<TARGET_FILE:lunvard>)
