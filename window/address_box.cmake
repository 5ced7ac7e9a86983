# SPDX-License-Identifier: MIT
# The address box: edit field, inline completion and the virtual drop-down list.
# The completion rules apart, so their tests link them without the toolkit's widgets.
add_library(lunvard_completion_edit STATIC ${CMAKE_CURRENT_LIST_DIR}/completion_edit.cpp)
lunvard_include_root(lunvard_completion_edit completion_edit.h ${CMAKE_CURRENT_LIST_DIR}/completion_edit.h)
target_link_libraries(lunvard_completion_edit PUBLIC lunvard_lists lunvard_text)
# The box shows its users its own header, not the window it is put in.
add_library(lunvard_address_box STATIC ${CMAKE_CURRENT_LIST_DIR}/address_box.cpp ${CMAKE_CURRENT_LIST_DIR}/entry_keys.cpp)
lunvard_include_root(lunvard_address_box address_box.h ${CMAKE_CURRENT_LIST_DIR}/address_box.h)
# What each key does with the list, for its table test.
lunvard_include_root(lunvard_address_box entry_keys.h ${CMAKE_CURRENT_LIST_DIR}/entry_keys.h)
target_link_libraries(lunvard_address_box PUBLIC lunvard_completion_edit lunvard_lists lunvard_platform)
