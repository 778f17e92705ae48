# tsha_standard_library(VAR): sets VAR to "libc++", "libstdc++" or "other",
# the C++ standard library that CMAKE_CXX_COMPILER with CMAKE_CXX_FLAGS
# compiles against. A library's C++ symbols link only against the standard
# library it was built with, so tsha's build records its own and tsha's
# package compares it with its consumer's.
include_guard(GLOBAL)
include(CheckCXXSourceCompiles)

function(tsha_standard_library var)
  # One answer per compiler and flags, so that a change of either asks again.
  string(MD5 key "${CMAKE_CXX_COMPILER} ${CMAKE_CXX_FLAGS}")
  set(CMAKE_REQUIRED_QUIET ON)
  check_cxx_source_compiles("#include <version>
#ifndef _LIBCPP_VERSION
#error not libc++
#endif
int main() {}" TSHA_LIBCXX_${key})
  if(TSHA_LIBCXX_${key})
    set(${var} libc++ PARENT_SCOPE)
    return()
  endif()
  check_cxx_source_compiles("#include <version>
#ifndef __GLIBCXX__
#error not libstdc++
#endif
int main() {}" TSHA_LIBSTDCXX_${key})
  if(TSHA_LIBSTDCXX_${key})
    set(${var} libstdc++ PARENT_SCOPE)
  else()
    set(${var} other PARENT_SCOPE)
  endif()
endfunction()
