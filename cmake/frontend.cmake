# The front end: npm installs its packages (only when the lock file changes) and Vite builds it
# (only when its inputs change) into the build tree; the output is then embedded, compressed, into
# the executables as an assembler table of .incbin files (keldravine_frontend). Without the shell
# nothing here is needed.
if(NOT KELDRAVINE_GUI)
  return()
endif()

find_program(NPM_EXECUTABLE npm REQUIRED)
find_package(ZLIB REQUIRED)

set(KELDRAVINE_FRONTEND_DIR ${CMAKE_SOURCE_DIR}/frontend)
set(KELDRAVINE_FRONTEND_OUT ${CMAKE_BINARY_DIR}/frontend)
set(KELDRAVINE_FRONTEND_DIST ${KELDRAVINE_FRONTEND_OUT}/dist)
set(KELDRAVINE_FRONTEND_TABLE ${KELDRAVINE_FRONTEND_OUT}/embedded_files.S)

add_custom_command(
  OUTPUT ${KELDRAVINE_FRONTEND_OUT}/npm-ci.stamp
  # No package needs its install script (esbuild finds its platform binary without it).
  COMMAND ${NPM_EXECUTABLE} ci --no-audit --no-fund --ignore-scripts
  COMMAND ${CMAKE_COMMAND} -E touch ${KELDRAVINE_FRONTEND_OUT}/npm-ci.stamp
  WORKING_DIRECTORY ${KELDRAVINE_FRONTEND_DIR}
  DEPENDS ${KELDRAVINE_FRONTEND_DIR}/package.json ${KELDRAVINE_FRONTEND_DIR}/package-lock.json
  COMMENT "Installing the front end's packages"
  VERBATIM)

file(GLOB_RECURSE KELDRAVINE_FRONTEND_SOURCES CONFIGURE_DEPENDS
  ${KELDRAVINE_FRONTEND_DIR}/src/*
  ${KELDRAVINE_FRONTEND_DIR}/public/*)

add_custom_command(
  OUTPUT ${KELDRAVINE_FRONTEND_TABLE}
  COMMAND ${NPM_EXECUTABLE} run --silent build -- --outDir ${KELDRAVINE_FRONTEND_DIST} --emptyOutDir --logLevel warn
  COMMAND ${CMAKE_COMMAND} -DDIST=${KELDRAVINE_FRONTEND_DIST} -DOUTPUT=${KELDRAVINE_FRONTEND_TABLE}
          -P ${CMAKE_SOURCE_DIR}/cmake/embed_frontend.cmake
  WORKING_DIRECTORY ${KELDRAVINE_FRONTEND_DIR}
  DEPENDS ${KELDRAVINE_FRONTEND_OUT}/npm-ci.stamp
          ${KELDRAVINE_FRONTEND_SOURCES}
          ${KELDRAVINE_FRONTEND_DIR}/index.html
          ${KELDRAVINE_FRONTEND_DIR}/vite.config.js
          ${KELDRAVINE_FRONTEND_DIR}/tailwind.config.js
          ${KELDRAVINE_FRONTEND_DIR}/postcss.config.js
          ${CMAKE_SOURCE_DIR}/cmake/embed_frontend.cmake
  COMMENT "Building the front end"
  VERBATIM)

add_library(keldravine_frontend STATIC
  ${KELDRAVINE_FRONTEND_TABLE}
  ${CMAKE_SOURCE_DIR}/src/shell/embedded_frontend.cpp)
target_link_libraries(keldravine_frontend PUBLIC keldravine_core PRIVATE ZLIB::ZLIB)
