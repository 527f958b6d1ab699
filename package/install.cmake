# Installation: the four libraries, their public headers, the orvane program, the CMake package
# Orvane4 (target Orvane4::Orvane4) and the pkg-config file orvane4.
include(CMakePackageConfigHelpers)

set(ORVANE_INCLUDE_DIR "${CMAKE_INSTALL_INCLUDEDIR}/orvane4")
set(ORVANE_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/Orvane4")

set(ORVANE_LIBRARIES Orvane4 orvane_vcl orvane_windows orvane_wininet)
set_target_properties(${ORVANE_LIBRARIES} PROPERTIES
  VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
set_target_properties(orvane_vcl PROPERTIES EXPORT_NAME vcl)
set_target_properties(orvane_windows PROPERTIES EXPORT_NAME windows)
set_target_properties(orvane_wininet PROPERTIES EXPORT_NAME wininet)

install(TARGETS ${ORVANE_LIBRARIES} EXPORT Orvane4Targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${ORVANE_INCLUDE_DIR})
install(TARGETS orvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The layers' windows.h and wininet.h go under orvane/, so they never shadow a system's or a
# cross compiler's; in the tree, include/orvane/ holds forwarders to them by those names.
install(DIRECTORY platform/vcl/include/vcl DESTINATION ${ORVANE_INCLUDE_DIR} FILES_MATCHING PATTERN "*.h")
install(FILES platform/windows/include/orvane/export.h platform/windows/include/windows.h
              platform/wininet/include/wininet.h
  DESTINATION ${ORVANE_INCLUDE_DIR}/orvane)
install(FILES uOrvane/uOrvane.h uOrvane/response_file.h DESTINATION ${ORVANE_INCLUDE_DIR}/uOrvane)

install(EXPORT Orvane4Targets NAMESPACE Orvane4:: DESTINATION ${ORVANE_CMAKE_DIR})
configure_package_config_file(package/Orvane4Config.cmake.in
  "${PROJECT_BINARY_DIR}/Orvane4Config.cmake" INSTALL_DESTINATION ${ORVANE_CMAKE_DIR})
write_basic_package_version_file("${PROJECT_BINARY_DIR}/Orvane4ConfigVersion.cmake"
  COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/Orvane4Config.cmake"
              "${PROJECT_BINARY_DIR}/Orvane4ConfigVersion.cmake"
  DESTINATION ${ORVANE_CMAKE_DIR})

# The pkg-config file names its prefix relative to its own folder, so the installed tree can move
# (and cmake --install --prefix works).
file(RELATIVE_PATH ORVANE_PC_TO_PREFIX "${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig" "${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "/$" "" ORVANE_PC_TO_PREFIX "${ORVANE_PC_TO_PREFIX}")
configure_file(package/orvane4.pc.in "${PROJECT_BINARY_DIR}/orvane4.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/orvane4.pc" DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
