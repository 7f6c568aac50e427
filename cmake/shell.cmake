# The window shell (GTK 3 + WebKitGTK 4.1) and the test-only bridge, both over keldravine_core and
# the embedded front end.
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1>=2.40)
pkg_check_modules(SOUP REQUIRED IMPORTED_TARGET libsoup-3.0)

add_executable(keldravine
  ${CMAKE_SOURCE_DIR}/src/main.cpp
  ${CMAKE_SOURCE_DIR}/src/shell/shell.cpp)
target_link_libraries(keldravine PRIVATE keldravine_frontend keldravine_icons keldravine_core PkgConfig::GTK3 PkgConfig::WEBKIT)

# Lets the window tests drive the real page through WebKitWebDriver. It is a second executable
# of the same sources, so the one that users start and that is installed never has the switch.
if(KELDRAVINE_AUTOMATION)
  add_executable(keldravine-automated
    ${CMAKE_SOURCE_DIR}/src/main.cpp
    ${CMAKE_SOURCE_DIR}/src/shell/shell.cpp)
  target_link_libraries(keldravine-automated PRIVATE keldravine_frontend keldravine_icons keldravine_core PkgConfig::GTK3 PkgConfig::WEBKIT)
  target_compile_definitions(keldravine-automated PRIVATE KELDRAVINE_AUTOMATION)
endif()
include(GNUInstallDirs)
install(TARGETS keldravine RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Test-only: never installed.
add_executable(keldravine-bridge ${CMAKE_SOURCE_DIR}/src/shell/bridge_main.cpp)
target_link_libraries(keldravine-bridge PRIVATE keldravine_frontend keldravine_core PkgConfig::SOUP)
