include(CMakePackageConfigHelpers)

install(DIRECTORY include/tsha DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS tsha_platform tsha_engine tsha EXPORT tshaTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(EXPORT tshaTargets NAMESPACE tsha:: FILE tshaTargets.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/tsha)

include(cmake/tshaStandardLibrary.cmake)
tsha_standard_library(TSHA_STANDARD_LIBRARY)
configure_package_config_file(cmake/tshaConfig.cmake.in
  ${PROJECT_BINARY_DIR}/tshaConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/tsha)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tshaConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/tshaConfig.cmake ${PROJECT_BINARY_DIR}/tshaConfigVersion.cmake
  cmake/tshaStandardLibrary.cmake DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/tsha)

# The system libraries a static platform layer needs on top (version.dll's
# GetFileVersionInfoW on Windows).
set(TSHA_PC_SYSTEM_LIBS "")
if(WIN32)
  set(TSHA_PC_SYSTEM_LIBS " -lversion")
endif()
# The prefix as seen from the folder tsha.pc lands in, so that the installed
# tree may move (and a multiarch libdir, lib/x86_64-linux-gnu, is two deep).
file(RELATIVE_PATH TSHA_PC_PREFIX_FROM_PCDIR ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig
     ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" TSHA_PC_PREFIX_FROM_PCDIR "${TSHA_PC_PREFIX_FROM_PCDIR}")
configure_file(cmake/tsha.pc.in ${PROJECT_BINARY_DIR}/tsha.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tsha.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
