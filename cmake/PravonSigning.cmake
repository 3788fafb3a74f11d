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

# The installed programs trust the certificate installed with them (the build tree's, copied at
# install time), found from each program's own folder so that an installation below any root
# (a package unpacked for a test, say) finds its own.
include(GNUInstallDirs)
set(PRAVON_INSTALLED_TRUST_ANCHOR ${CMAKE_INSTALL_DATADIR}/pravon/trust-anchor.pem)
# The installed programs' folders (Pravon's and Pakrun's), and the data folder that holds their
# signatures: a program folder holds programs only, so "<program>.sig" lies in
# lib/pravon/ (TVKProgramSignature finds it there from the program's path).
set(PRAVON_INSTALLED_PROGRAMS_DIR ${CMAKE_INSTALL_BINDIR})
set(PRAVON_INSTALLED_TOOLS_DIR ${CMAKE_INSTALL_LIBEXECDIR}/pravon)
set(PRAVON_INSTALLED_SIGNATURES_DIR lib/pravon)

# The build tree's certificate and the build tree itself, outside which that certificate is never
# used (pravon::buildpaths::developmentTrustAnchor() and buildTree(), "buildpaths/SigningPaths.h"),
# and, for the tests and tools that sign with it, the build tree's key ("buildpaths/SigningKeyPaths.h",
# never linked into a program). Both name this build tree, so they live in files of their own (see
# pravon_paths_library).
pravon_paths_library(pravon_signing_paths HEADER SigningPaths.h
  PATHS developmentTrustAnchor ${PRAVON_SIGNING_CERTIFICATE} buildTree ${CMAKE_BINARY_DIR})
pravon_paths_library(pravon_signing_key_paths HEADER SigningKeyPaths.h
  PATHS developmentSigningKey ${PRAVON_SIGNING_KEY})

# pravon_trust_anchor_definitions(<target> <source> <program install dir>): gives the one source
# file that reads them the installed certificate relative to the installed program's folder
# (PRAVON_INSTALLED_TRUST_ANCHOR), and the target the build tree's certificate and the build tree
# (pravon_signing_paths, above).
function(pravon_trust_anchor_definitions target source program_dir)
  file(RELATIVE_PATH installed /prefix/${program_dir} /prefix/${PRAVON_INSTALLED_TRUST_ANCHOR})
  set_source_files_properties(${source} PROPERTIES COMPILE_DEFINITIONS
    "PRAVON_INSTALLED_TRUST_ANCHOR=\"${installed}\"")
  target_link_libraries(${target} PRIVATE pravon_signing_paths)
endfunction()

# pravon_install_signed_program(<target> <destination>): installs the program (destination: one
# of the two program folders above) and signs the installed file again with this build tree's key
# once the install has changed it (the run path rewritten, stripped), so that its signature,
# "lib/pravon/<program>.sig", always matches the bytes installed.
# The installed program carries no run path: it needs none (our libraries are static, the rest
# are the system's), and Qt's project set-up would give it "$ORIGIN:$ORIGIN/../lib".
function(pravon_install_signed_program target destination)
  if(NOT destination STREQUAL PRAVON_INSTALLED_PROGRAMS_DIR AND NOT destination STREQUAL PRAVON_INSTALLED_TOOLS_DIR)
    message(FATAL_ERROR "${target}: a signed program is installed in ${PRAVON_INSTALLED_PROGRAMS_DIR} or ${PRAVON_INSTALLED_TOOLS_DIR}")
  endif()
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "")
  install(TARGETS ${target} DESTINATION ${destination})
  install(CODE "
    set(program \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/$<TARGET_FILE_NAME:${target}>\")
    set(signatures \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${PRAVON_INSTALLED_SIGNATURES_DIR}\")
    set(signature \"\${signatures}/$<TARGET_FILE_NAME:${target}>.sig\")
    file(MAKE_DIRECTORY \"\${signatures}\")
    # An older install's signature beside the program would be a stray file in a program folder.
    file(REMOVE \"\${program}.sig\")
    execute_process(COMMAND \"${PRAVON_OPENSSL}\" cms -sign -binary -md sha256 -in \"\${program}\"
                            -signer \"${PRAVON_SIGNING_CERTIFICATE}\" -inkey \"${PRAVON_SIGNING_KEY}\"
                            -outform DER -out \"\${signature}\"
                    RESULT_VARIABLE signed)
    if(NOT signed EQUAL 0)
      message(FATAL_ERROR \"Could not sign the installed \${program}\")
    endif()
    file(CHMOD \"\${signature}\" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${signature}\")
    message(STATUS \"Signed: \${program}\")")
endfunction()
