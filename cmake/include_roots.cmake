# SPDX-License-Identifier: MIT
# Each library shows its users one folder name and nothing else: an include root in the build tree
# that holds a single link, <name> -> the library's folder. A file that includes a header of a
# library it does not link finds no such folder, and does not compile.
function(lunvard_include_root target name folder)
  set(root ${CMAKE_BINARY_DIR}/include-roots/${target})
  get_filename_component(parent ${root}/${name} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${folder} ${root}/${name} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${root})
endfunction()
