# What the package installs: the program, the updater's root helper with its
# polkit action, its desktop entry, the icon in the
# hicolor theme, the AppStream metainfo, the manual page and the Debian
# documents. Nothing else of the build (tests, tools, the test host) has an
# install rule, so the package holds only these.
include(GNUInstallDirs)

# The release's date for the metainfo and the manual page.
set(TESSARY_RELEASE_DATE "2026-12-16")
# The window's X11 class: GTK's, from the program's name.
set(TESSARY_WM_CLASS "Tessary")

set(package_src "${CMAKE_CURRENT_SOURCE_DIR}/package")
set(package_out "${CMAKE_CURRENT_BINARY_DIR}/package")
configure_file("${package_src}/app.tessary.desktop.in" "${package_out}/app.tessary.desktop" @ONLY)
configure_file("${package_src}/app.tessary.desktop.metainfo.xml.in" "${package_out}/app.tessary.desktop.metainfo.xml"
               @ONLY)
configure_file("${package_src}/tessary.1.in" "${package_out}/tessary.1" @ONLY)
configure_file("${package_src}/changelog.in" "${package_out}/changelog" @ONLY)
configure_file("${package_src}/app.tessary.desktop.install-update.policy.in"
               "${package_out}/app.tessary.desktop.install-update.policy" @ONLY)

# Debian wants the manual page and the changelog compressed, reproducibly.
find_program(GZIP_PROGRAM gzip REQUIRED)
foreach(doc tessary.1 changelog)
  add_custom_command(OUTPUT "${package_out}/${doc}.gz"
    COMMAND "${GZIP_PROGRAM}" -9 -n -c "${package_out}/${doc}" > "${package_out}/${doc}.gz"
    DEPENDS "${package_out}/${doc}"
    VERBATIM)
endforeach()
add_custom_target(tessary_package_docs ALL DEPENDS "${package_out}/tessary.1.gz" "${package_out}/changelog.gz")

install(TARGETS tessary RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
# The updater's root helper and the polkit action pkexec runs it under.
install(TARGETS tessary_install_update RUNTIME DESTINATION "${CMAKE_INSTALL_LIBEXECDIR}/tessary")
install(FILES "${package_out}/app.tessary.desktop.install-update.policy" DESTINATION "${CMAKE_INSTALL_DATADIR}/polkit-1/actions")
install(FILES "${package_out}/app.tessary.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(DIRECTORY "${TESSARY_ICON_DIR}/hicolor" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons")
install(FILES "${package_out}/app.tessary.desktop.metainfo.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
install(FILES "${package_out}/tessary.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${package_src}/copyright" DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/tessary")
install(FILES "${package_out}/changelog.gz" DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/tessary" RENAME changelog.gz)
