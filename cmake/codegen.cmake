# One generator turns config/ and the page build into C++ sources in the build tree.
find_program(NODE node REQUIRED)
set(BW_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
file(GLOB_RECURSE BW_CONFIG_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/config/*)
file(GLOB BW_CODEGEN_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/codegen/*.mjs)
set(BW_GENERATED_SOURCES
    ${BW_GENERATED_DIR}/app_context.generated.cpp
    ${BW_GENERATED_DIR}/grants.generated.cpp
    ${BW_GENERATED_DIR}/page_files.generated.cpp)
add_custom_command(
  OUTPUT ${BW_GENERATED_SOURCES}
  COMMAND ${NODE} ${CMAKE_SOURCE_DIR}/tools/codegen/generate.mjs
          --config ${CMAKE_SOURCE_DIR}/config --dist ${BW_PAGE_DIST} --out ${BW_GENERATED_DIR}
  DEPENDS ${BW_CONFIG_FILES} ${BW_CODEGEN_FILES} ${CMAKE_BINARY_DIR}/page-build.stamp
  COMMENT "Generating the application context and the page-file table"
  VERBATIM)
add_library(bw_generated STATIC ${BW_GENERATED_SOURCES})
target_include_directories(bw_generated PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(bw_generated PUBLIC bw_host)
