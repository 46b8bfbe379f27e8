# `cmake --install` of the Windows build: the public headers, the module
# libraries, libpng and zlib, the cross toolchain file and a CMake package in
# which spriteblend::runtime brings every module.
include(${CMAKE_CURRENT_LIST_DIR}/headers.cmake)
set(SB_INSTALL_INCLUDE_DIR include/spriteblend)
set(SB_INSTALL_LIB_DIR lib)
set(SB_INSTALL_PACKAGE_DIR lib/cmake/spriteblend)
set(SB_INSTALL_DATA_DIR share/spriteblend)
# libpng and zlib go beside the runtime's libraries, in a folder of their own.
set(SB_INSTALL_OUTSIDE_DIR lib/spriteblend)
if(NOT SB_WINDOWS)
  return()
endif()

include(CMakePackageConfigHelpers)

sb_public_headers(_sb_headers)
foreach(_sb_header ${_sb_headers})
  get_filename_component(_sb_folder ${_sb_header} DIRECTORY)
  install(FILES ${SB_RUNTIME_DIR}/${_sb_header} DESTINATION ${SB_INSTALL_INCLUDE_DIR}/${_sb_folder})
endforeach()

install(TARGETS runtime EXPORT spriteblend)
install(EXPORT spriteblend NAMESPACE spriteblend:: FILE spriteblendTargets.cmake
  DESTINATION ${SB_INSTALL_PACKAGE_DIR})

# The static libpng and zlib that sb_png links, copied out of the cache.
get_target_property(_sb_png_libs sb_png INTERFACE_LINK_LIBRARIES)
install(FILES ${_sb_png_libs} DESTINATION ${SB_INSTALL_OUTSIDE_DIR})
set(SB_PNG_INSTALLED_LIBS)
foreach(_sb_lib ${_sb_png_libs})
  get_filename_component(_sb_name ${_sb_lib} NAME)
  list(APPEND SB_PNG_INSTALLED_LIBS "\${PACKAGE_PREFIX_DIR}/${SB_INSTALL_OUTSIDE_DIR}/${_sb_name}")
endforeach()

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/spriteblendConfig.cmake.in
  ${CMAKE_BINARY_DIR}/spriteblendConfig.cmake INSTALL_DESTINATION ${SB_INSTALL_PACKAGE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/spriteblendConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/spriteblendConfig.cmake ${CMAKE_BINARY_DIR}/spriteblendConfigVersion.cmake
  DESTINATION ${SB_INSTALL_PACKAGE_DIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/mingw-i686.cmake DESTINATION ${SB_INSTALL_DATA_DIR})
