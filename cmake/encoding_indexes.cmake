# The text decoders' tables, generated from the WHATWG Encoding Standard's index files that the
# tests also read as their oracle.
set(BW_ENCODING_INDEXES_DIR ${CMAKE_SOURCE_DIR}/tests/fixtures/whatwg-encoding)
file(GLOB BW_ENCODING_INDEX_FILES CONFIGURE_DEPENDS ${BW_ENCODING_INDEXES_DIR}/index-*.txt)
bw_generate_host_source(encoding_indexes ${BW_ENCODING_INDEXES_DIR} "${BW_ENCODING_INDEX_FILES}"
                        "Generating the text decoders' index tables")
