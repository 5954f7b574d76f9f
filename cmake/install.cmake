# Installation (cmake --install; scripts/package.sh makes the Debian package
# from it).
include(GNUInstallDirs)

install(TARGETS tolvin-sovereign RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/man/tolvin-sovereign.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The CustomResourceDefinitions, for kubectl apply -f: every YAML file of
# deploy/crds, as found at install time.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/deploy/crds/ DESTINATION ${CMAKE_INSTALL_DATADIR}/tolvin-sovereign/crds
        FILES_MATCHING PATTERN "*.yaml")
# Beside them, the admission policies that enforce a SovereigntyPolicy in
# the API server, for kubectl apply -k.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/deploy/admission/ DESTINATION ${CMAKE_INSTALL_DATADIR}/tolvin-sovereign/admission
        FILES_MATCHING PATTERN "*.yaml")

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
