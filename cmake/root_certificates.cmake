# The host's built-in trust anchors, taken from Debian's CA package when the program is built.
set(BW_ROOT_CERTIFICATES_DIR /usr/share/ca-certificates/mozilla CACHE PATH
    "Folder of the public root certificate authorities built into the host")
file(GLOB BW_ROOT_CERTIFICATE_FILES CONFIGURE_DEPENDS ${BW_ROOT_CERTIFICATES_DIR}/*.crt)
if(NOT BW_ROOT_CERTIFICATE_FILES)
  message(FATAL_ERROR "No root certificates in ${BW_ROOT_CERTIFICATES_DIR} (package ca-certificates)")
endif()
bw_generate_host_source(root_certificates ${BW_ROOT_CERTIFICATES_DIR} "${BW_ROOT_CERTIFICATE_FILES}"
                        "Generating the built-in root certificates")
