# The host's built-in trust anchors, taken from Debian's CA package when the program is built.
set(BW_ROOT_CERTIFICATES_DIR /usr/share/ca-certificates/mozilla CACHE PATH
    "Folder of the public root certificate authorities built into the host")
file(GLOB BW_ROOT_CERTIFICATE_FILES CONFIGURE_DEPENDS ${BW_ROOT_CERTIFICATES_DIR}/*.crt)
if(NOT BW_ROOT_CERTIFICATE_FILES)
  message(FATAL_ERROR "No root certificates in ${BW_ROOT_CERTIFICATES_DIR} (package ca-certificates)")
endif()
set(BW_ROOT_CERTIFICATES_SOURCE ${CMAKE_BINARY_DIR}/generated/root_certificates.generated.cpp)
add_custom_command(
  OUTPUT ${BW_ROOT_CERTIFICATES_SOURCE}
  COMMAND ${NODE} ${CMAKE_SOURCE_DIR}/tools/codegen/root_certificates.mjs
          --from ${BW_ROOT_CERTIFICATES_DIR} --out ${BW_ROOT_CERTIFICATES_SOURCE}
  DEPENDS ${BW_ROOT_CERTIFICATE_FILES} ${CMAKE_SOURCE_DIR}/tools/codegen/root_certificates.mjs
  COMMENT "Generating the built-in root certificates"
  VERBATIM)
target_sources(bw_host PRIVATE ${BW_ROOT_CERTIFICATES_SOURCE})
