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

# pravon_trust_anchor_definitions(<source> <program install dir>): gives the one source file that
# reads them the build tree's certificate (PRAVON_DEVELOPMENT_TRUST_ANCHOR, absolute; it names
# this build tree, so no other file gets it and they compile alike in every clone) and the
# installed certificate relative to the installed program's folder (PRAVON_INSTALLED_TRUST_ANCHOR);
# the build tree itself (PRAVON_BUILD_TREE), outside which the build tree's certificate is never used.
function(pravon_trust_anchor_definitions source program_dir)
  file(RELATIVE_PATH installed /prefix/${program_dir} /prefix/${PRAVON_INSTALLED_TRUST_ANCHOR})
  set_source_files_properties(${source} PROPERTIES COMPILE_DEFINITIONS
    "PRAVON_DEVELOPMENT_TRUST_ANCHOR=\"${PRAVON_SIGNING_CERTIFICATE}\";PRAVON_INSTALLED_TRUST_ANCHOR=\"${installed}\";PRAVON_BUILD_TREE=\"${CMAKE_BINARY_DIR}\"")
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
