# The Debian package of the desktop program, by CPack's DEB generator:
# build/tessary_<version>_amd64.deb from the install rules (app/package/),
# which cover only the program and its data. `cpack --config
# build/CPackConfig.cmake` (scripts/package.sh) makes it from the built tree.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessary)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Tessary")
set(CPACK_PACKAGE_CONTACT "Tessary <suporte@tessary.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "password manager with an encrypted vault")
set(CPACK_PACKAGE_DESCRIPTION "Tessary keeps passwords, cards, identities and notes in an encrypted
vault on this computer, synchronised with the user's account when wanted.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://tessary.app")
set(CPACK_PACKAGING_INSTALL_PREFIX "${TESSARY_PACKAGE_PREFIX}")
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The run-time dependencies from the program's libraries, not a hand list.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The updater asks for administrator rights through pkexec.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pkexec")
# Owned by root whatever the user building it.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The desktop database, the icon cache and the MIME types are Debian triggers:
# no maintainer scripts.
include(CPack)
