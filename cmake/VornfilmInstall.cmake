# Installs the library, its headers, a CMake package and a pkg-config file.
# Components: "libs" (the shared libraries), "dev" (everything to build with).
include(CMakePackageConfigHelpers)
install(TARGETS vornfilm vornfilm_platform EXPORT vornfilmTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT libs
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT libs NAMELINK_COMPONENT dev
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
install(DIRECTORY include/vornfilm DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
install(FILES ${VORNFILM_GENERATED_INCLUDE}/vornfilm/version.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vornfilm
  COMPONENT dev)
install(EXPORT vornfilmTargets NAMESPACE vornfilm:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/vornfilm COMPONENT dev)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/vornfilmConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/vornfilmConfig.cmake INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/vornfilm)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/vornfilmConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/vornfilmConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/vornfilmConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/vornfilm COMPONENT dev)
if(NOT WIN32)
  # Relative to the .pc file, so the package can be installed anywhere;
  # installed into /usr, as distribution packages are, the plain /usr, which
  # pkg-config leaves out of the flags as the compiler's own.
  if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(VORNFILM_PC_PREFIX /usr)
  else()
    file(RELATIVE_PATH VORNFILM_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
    set(VORNFILM_PC_PREFIX "\${pcfiledir}/${VORNFILM_PC_TO_PREFIX}")
  endif()
  configure_file(${CMAKE_CURRENT_LIST_DIR}/vornfilm.pc.in ${CMAKE_CURRENT_BINARY_DIR}/vornfilm.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/vornfilm.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
endif()
