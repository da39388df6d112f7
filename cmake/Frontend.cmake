# The web frontend: built with npm into dist/, then compiled into the
# mossbell_assets library that the desktop executable links. The core library
# never depends on it, so the backend tests build without the frontend's
# table except the one test that checks that table.
find_program(NPM_EXECUTABLE npm REQUIRED)
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)

set(FRONTEND_DIR ${PROJECT_SOURCE_DIR}/frontend)
set(FRONTEND_DIST ${PROJECT_SOURCE_DIR}/dist)
set(ICONS_DIR ${PROJECT_SOURCE_DIR}/desktop/icons)
set(ASSETS_DIR ${PROJECT_SOURCE_DIR}/desktop/assets)

file(GLOB_RECURSE FRONTEND_SOURCES CONFIGURE_DEPENDS ${FRONTEND_DIR}/src/*)
list(FILTER FRONTEND_SOURCES EXCLUDE REGEX "(\\.test\\.ts$|/test-support/)")
set(FRONTEND_INPUTS ${FRONTEND_SOURCES}
  ${FRONTEND_DIR}/index.html ${FRONTEND_DIR}/package.json ${FRONTEND_DIR}/vite.config.ts
  ${FRONTEND_DIR}/tsconfig.json
  ${ICONS_DIR}/logo.svg ${ICONS_DIR}/logo.png ${ICONS_DIR}/logo.ico)

# npm rewrites node_modules/.package-lock.json on every install, so it marks
# an installation that matches the lock file.
set(FRONTEND_INSTALLED ${FRONTEND_DIR}/node_modules/.package-lock.json)
add_custom_command(OUTPUT ${FRONTEND_INSTALLED}
  COMMAND ${NPM_EXECUTABLE} ci --no-audit --no-fund
  WORKING_DIRECTORY ${FRONTEND_DIR}
  DEPENDS ${FRONTEND_DIR}/package-lock.json
  COMMENT "Installing the frontend's packages"
  VERBATIM)

# dist/ holds hashed file names that change with every build; a stamp stands
# for the whole folder.
set(FRONTEND_BUILT ${CMAKE_BINARY_DIR}/frontend-build.stamp)
add_custom_command(OUTPUT ${FRONTEND_BUILT}
  COMMAND ${NPM_EXECUTABLE} run build --silent
  COMMAND ${CMAKE_COMMAND} -E touch ${FRONTEND_BUILT}
  WORKING_DIRECTORY ${FRONTEND_DIR}
  DEPENDS ${FRONTEND_INPUTS} ${FRONTEND_INSTALLED}
  COMMENT "Building the frontend"
  VERBATIM)

add_executable(asset_gen ${ASSETS_DIR}/generator/asset_gen.cpp)
target_include_directories(asset_gen PRIVATE ${ASSETS_DIR})
target_compile_options(asset_gen PRIVATE -Wall -Wextra)
target_link_libraries(asset_gen PRIVATE PkgConfig::BROTLI PkgConfig::SODIUM)

set(ASSETS_TABLE ${CMAKE_BINARY_DIR}/generated/assets_data.cpp)
add_custom_command(OUTPUT ${ASSETS_TABLE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND asset_gen ${FRONTEND_DIST} ${ICONS_DIR}/32x32.rgba ${ASSETS_TABLE}
  DEPENDS asset_gen ${FRONTEND_BUILT} ${ICONS_DIR}/32x32.rgba
  COMMENT "Embedding the frontend"
  VERBATIM)

add_library(mossbell_assets STATIC ${ASSETS_DIR}/assets.cpp ${ASSETS_TABLE})
target_include_directories(mossbell_assets PUBLIC ${ASSETS_DIR}/include PRIVATE ${ASSETS_DIR})
target_compile_options(mossbell_assets PRIVATE -Wall -Wextra)
target_link_libraries(mossbell_assets PUBLIC mossbell_core PRIVATE PkgConfig::BROTLI)

if(TARGET mossbell-launcher-gui)
  target_link_libraries(mossbell-launcher-gui PRIVATE mossbell_assets)
endif()

if(TARGET assets_test)
  target_include_directories(assets_test PRIVATE ${ASSETS_DIR})
  target_link_libraries(assets_test PRIVATE mossbell_assets PkgConfig::BROTLI)
  target_compile_definitions(assets_test PRIVATE MOSSBELL_DIST_DIR="${FRONTEND_DIST}")
endif()

# The key and signing tools for the self-update sit beside the embedding.
include(${PROJECT_SOURCE_DIR}/tools/updater_tools.cmake)
