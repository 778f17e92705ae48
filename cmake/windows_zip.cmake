# `cmake --build --preset mingw64 --target package` makes a zip of the
# programs: the commands and the component package DLL, ready to run from any
# folder. The MinGW runtime is linked in statically (cmake/mingw.cmake), so
# no runtime DLL has to travel with them.
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME tsha)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(tsha_zip_arch win64)
else()
  set(tsha_zip_arch win32)
endif()
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL programs)
set(CPACK_ARCHIVE_PROGRAMS_FILE_NAME tsha-${PROJECT_VERSION}-${tsha_zip_arch})
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/zip)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt COMPONENT programs)
include(CPack)
