# SPDX-License-Identifier: MIT
# The address box: edit field, inline completion and the virtual drop-down list.
# The completion rules apart, so their tests link them without the toolkit's widgets.
add_library(lunvard_completion_edit STATIC ${CMAKE_CURRENT_LIST_DIR}/completion_edit.cpp)
target_include_directories(lunvard_completion_edit PUBLIC ${CMAKE_SOURCE_DIR}/window)
target_link_libraries(lunvard_completion_edit PUBLIC lunvard_lists lunvard_text)
add_library(lunvard_address_box STATIC ${CMAKE_CURRENT_LIST_DIR}/address_box.cpp)
target_include_directories(lunvard_address_box PUBLIC ${CMAKE_SOURCE_DIR}/window)
target_link_libraries(lunvard_address_box PUBLIC lunvard_completion_edit lunvard_lists lunvard_platform)
