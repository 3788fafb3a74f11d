# Development signing. Each build tree makes its own key and self-signed certificate once (in
# <build>/signing, never in the sources), and every program of the project gets a detached
# signature "<program>.sig" after each link, so that the program's start-up check of its own
# signature holds. The certificate is the default trust anchor of the programs built here.
find_program(PRAVON_OPENSSL openssl REQUIRED)
set(PRAVON_SIGNING_DIR ${CMAKE_BINARY_DIR}/signing)
set(PRAVON_SIGNING_CERTIFICATE ${PRAVON_SIGNING_DIR}/development-certificate.pem)
set(PRAVON_SIGNING_KEY ${PRAVON_SIGNING_DIR}/development-key.pem)
set(PRAVON_SIGNING_ORIGIN "Pravon development build")

add_custom_command(OUTPUT ${PRAVON_SIGNING_CERTIFICATE} ${PRAVON_SIGNING_KEY}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PRAVON_SIGNING_DIR}
  # The key first, then the certificate from it: "req -newkey" prints a line of progress dashes.
  COMMAND ${PRAVON_OPENSSL} genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out ${PRAVON_SIGNING_KEY}
  COMMAND ${PRAVON_OPENSSL} req -x509 -new -key ${PRAVON_SIGNING_KEY} -nodes -days 3650
          -subj "/CN=${PRAVON_SIGNING_ORIGIN}" -out ${PRAVON_SIGNING_CERTIFICATE}
  COMMENT "Making the development signing key of this build tree"
  VERBATIM)
add_custom_target(pravon_signing_identity DEPENDS ${PRAVON_SIGNING_CERTIFICATE} ${PRAVON_SIGNING_KEY})

# pravon_sign_program(<target>): signs the target's file after each link.
function(pravon_sign_program target)
  add_dependencies(${target} pravon_signing_identity)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${PRAVON_OPENSSL} cms -sign -binary -md sha256 -in $<TARGET_FILE:${target}>
            -signer ${PRAVON_SIGNING_CERTIFICATE} -inkey ${PRAVON_SIGNING_KEY} -outform DER
            -out $<TARGET_FILE:${target}>.sig
    VERBATIM)
endfunction()
