# SPDX-License-Identifier: MIT
# Debian's hardening flags, as dpkg-buildflags gives them with every hardening feature on: the
# fortified C library functions, the stack protector, a read-only relocation table bound at load
# time, and a position-independent program. The build type keeps its own optimisation and debug
# flags; dpkg-buildflags' own -g -O2 and its path map are left out.
option(LUNVARD_HARDENING "Build with Debian's hardening flags (dpkg-buildflags)" ON)
if(NOT LUNVARD_HARDENING)
  return()
endif()

find_program(LUNVARD_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT LUNVARD_DPKG_BUILDFLAGS)
  message(STATUS "Lunvard hardening: dpkg-buildflags not found; building without Debian's flags")
  return()
endif()

function(lunvard_buildflags kind out)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${LUNVARD_DPKG_BUILDFLAGS} --get ${kind}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(FILTER flags EXCLUDE REGEX "^(-g|-O.*|-ffile-prefix-map=.*|-fdebug-prefix-map=.*)$")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

lunvard_buildflags(CPPFLAGS cpp_flags)
lunvard_buildflags(CXXFLAGS cxx_flags)
lunvard_buildflags(LDFLAGS ld_flags)
# The fortified functions need an optimising build; glibc warns about them in every file otherwise.
list(TRANSFORM cpp_flags REPLACE "^(-D_FORTIFY_SOURCE=.*)$" "$<$<NOT:$<CONFIG:Debug>>:\\1>")
add_compile_options(${cpp_flags} ${cxx_flags})
add_link_options(${ld_flags})

include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
string(JOIN " " shown ${cpp_flags} ${cxx_flags} ${ld_flags})
message(STATUS "Lunvard hardening: ${shown} -fPIE -pie")
