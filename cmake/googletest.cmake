# GoogleTest for the suite: the installed package, or, for a cross build, a
# MinGW build or another standard library, built here from Debian's sources
# (libgtest-dev's archives are built for the host with libstdc++).
# Either way the suite links GTest::gtest and GTest::gtest_main.
include_guard(GLOBAL)

set(TSHA_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources to build from")
if(CMAKE_CROSSCOMPILING)
  set(tsha_gtest_from_source_default ON)
else()
  set(tsha_gtest_from_source_default OFF)
endif()
option(TSHA_GOOGLETEST_FROM_SOURCE "Build GoogleTest from TSHA_GOOGLETEST_SOURCE_DIR"
       ${tsha_gtest_from_source_default})

if(TSHA_GOOGLETEST_FROM_SOURCE)
  if(NOT EXISTS ${TSHA_GOOGLETEST_SOURCE_DIR}/googletest/CMakeLists.txt)
    message(FATAL_ERROR "No GoogleTest sources in ${TSHA_GOOGLETEST_SOURCE_DIR} "
                        "(Debian: apt-get install googletest)")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  # Static archives even in a shared build: the suite's executables alone use them.
  set(tsha_saved_shared ${BUILD_SHARED_LIBS})
  set(BUILD_SHARED_LIBS OFF)
  add_subdirectory(${TSHA_GOOGLETEST_SOURCE_DIR}/googletest ${PROJECT_BINARY_DIR}/googletest
                   EXCLUDE_FROM_ALL SYSTEM)
  set(BUILD_SHARED_LIBS ${tsha_saved_shared})
else()
  find_package(GTest REQUIRED)
endif()
