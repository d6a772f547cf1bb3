# Install rules: library, header, CMake package and pkg-config file.
include(CMakePackageConfigHelpers)

install(TARGETS tessivox EXPORT tessivoxTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(EXPORT tessivoxTargets NAMESPACE tessivox:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/tessivox)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/tessivoxConfig.cmake.in
    ${PROJECT_BINARY_DIR}/tessivoxConfig.cmake
    INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/tessivox)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tessivoxConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/tessivoxConfig.cmake ${PROJECT_BINARY_DIR}/tessivoxConfigVersion.cmake
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/tessivox)

# The prefix is written relative to the .pc file, so the installed tree can move.
file(RELATIVE_PATH TESSIVOX_PC_TO_PREFIX "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
configure_file(${PROJECT_SOURCE_DIR}/cmake/tessivox.pc.in ${PROJECT_BINARY_DIR}/tessivox.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tessivox.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
