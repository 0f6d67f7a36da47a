# The text decoders' tables, generated from the WHATWG Encoding Standard's index files that the
# tests also read as their oracle.
set(BW_ENCODING_INDEXES_DIR ${CMAKE_SOURCE_DIR}/tests/fixtures/whatwg-encoding)
file(GLOB BW_ENCODING_INDEX_FILES CONFIGURE_DEPENDS ${BW_ENCODING_INDEXES_DIR}/index-*.txt)
set(BW_ENCODING_INDEXES_SOURCE ${CMAKE_BINARY_DIR}/generated/encoding_indexes.generated.cpp)
add_custom_command(
  OUTPUT ${BW_ENCODING_INDEXES_SOURCE}
  COMMAND ${NODE} ${CMAKE_SOURCE_DIR}/tools/codegen/encoding_indexes.mjs
          --from ${BW_ENCODING_INDEXES_DIR} --out ${BW_ENCODING_INDEXES_SOURCE}
  DEPENDS ${BW_ENCODING_INDEX_FILES} ${CMAKE_SOURCE_DIR}/tools/codegen/encoding_indexes.mjs
  COMMENT "Generating the text decoders' index tables"
  VERBATIM)
target_sources(bw_host PRIVATE ${BW_ENCODING_INDEXES_SOURCE})
