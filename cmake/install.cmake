# Installation (cmake --install) and the Debian package (cpack -G DEB).
include(GNUInstallDirs)

install(TARGETS tolvin-sovereign RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/man/tolvin-sovereign.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples DESTINATION ${CMAKE_INSTALL_DOCDIR})

# bash-completion loads completions/<command> from share/bash-completion under
# each data folder (and under ~/.local/share).
install(FILES ${CMAKE_SOURCE_DIR}/completions/tolvin-sovereign.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME tolvin-sovereign)
# zsh searches share/zsh/site-functions under its own prefix; Debian's zsh
# searches /usr/share/zsh/vendor-completions for packaged completions. The
# prefix is only known at install time (cpack installs under /usr).
set(tolvin_zsh_install [[
  if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(tolvin_zsh_dir "${CMAKE_INSTALL_PREFIX}/share/zsh/vendor-completions")
  else()
    set(tolvin_zsh_dir "${CMAKE_INSTALL_PREFIX}/share/zsh/site-functions")
  endif()
  file(INSTALL DESTINATION "${tolvin_zsh_dir}" TYPE FILE
       FILES "@CMAKE_SOURCE_DIR@/completions/_tolvin-sovereign")
]])
string(CONFIGURE "${tolvin_zsh_install}" tolvin_zsh_install @ONLY)
install(CODE "${tolvin_zsh_install}")

# The Debian version is the tool's version without its leading "v".
string(REGEX REPLACE "^v" "" TOLVIN_DEB_VERSION "${TOLVIN_VERSION}")
if(NOT TOLVIN_DEB_VERSION MATCHES "^[0-9]")
  message(FATAL_ERROR "TOLVIN_VERSION ${TOLVIN_VERSION} does not give a Debian version (it must start with a digit)")
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tolvin-sovereign)
set(CPACK_PACKAGE_VERSION ${TOLVIN_DEB_VERSION})
set(CPACK_PACKAGE_VENDOR "Tolvin")
set(CPACK_PACKAGE_CONTACT "Tolvin maintainers <maintainers@tolvin.dev>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "check AI-agent deployments against a data-sovereignty policy")
set(CPACK_PACKAGE_DESCRIPTION [[tolvin-sovereign decides whether one AI-agent deployment on Kubernetes
respects a data-sovereignty policy, from Agent and TrustTier resources or a
flat JSON description, and exits 0 (admitted) or 1 (not). It also generates
X25519 and Ed25519 keys, seals and opens short messages to an X25519 key,
and verifies release bundles (SHA256SUMS and a cosign signature).]])
# Install with the real prefix under a staging DESTDIR, so that the install
# code above sees /usr.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cosign")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://github.com/tolvin/tolvin-sovereign")
include(CPack)
