# Builds the page with Vite into dist/ (the folder config/ names as the embedded page files).
set(BW_PAGE_DIST ${CMAKE_SOURCE_DIR}/dist)
file(GLOB_RECURSE BW_PAGE_SOURCES CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/ui/src/* ${CMAKE_SOURCE_DIR}/ui/build/* ${CMAKE_SOURCE_DIR}/ui/index.html ${CMAKE_SOURCE_DIR}/ui/*.config.* ${CMAKE_SOURCE_DIR}/ui/package.json)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/page-build.stamp
  COMMAND npm run --silent build
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/page-build.stamp
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/ui
  DEPENDS ${BW_PAGE_SOURCES}
  COMMENT "Building the page"
  VERBATIM)
