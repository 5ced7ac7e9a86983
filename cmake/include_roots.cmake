# SPDX-License-Identifier: MIT
# Each library shows its users one name and nothing else: an include root in the build tree that
# holds a single link, <name> -> the library's folder, or -> one header where a library is one file
# of a folder it shares. A file that includes a header of a library it does not link finds no such
# name, and does not compile.
function(lunvard_include_root target name path)
  set(root ${CMAKE_BINARY_DIR}/include-roots/${target})
  get_filename_component(parent ${root}/${name} DIRECTORY)
  # A build tree configured when the name was a link to a whole folder still has that link; making
  # the header's link through it would write into the source folder.
  if(IS_SYMLINK ${parent})
    file(REMOVE ${parent})
  endif()
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${path} ${root}/${name} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${root})
endfunction()
