# What the package installs: the program with its launcher, the web process's answer extension, the updater's root helper with its
# polkit action, its desktop entry, the icon in the hicolor theme, the
# AppStream metainfo, the manual page and the Debian documents, each where app/CMakeLists.txt's TESSARY_INSTALL_* say. Nothing
# else of the build (tests, tools, the test host) has an install rule, so the
# package holds only these; package/contents lists them for
# scripts/package.sh --check.
include(GNUInstallDirs)

# The release's date, written once: the metainfo and the manual page take it
# as it is, the Debian changelog in the form that file wants (RFC 5322).
set(TESSARY_RELEASE_DATE "2026-12-16")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env LC_ALL=C date -u -R -d "${TESSARY_RELEASE_DATE}"
  OUTPUT_VARIABLE TESSARY_RELEASE_DATE_RFC5322 OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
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

# Installs `file` as the package's `path` (under the prefix).
function(tessary_install_as file path)
  cmake_path(GET path PARENT_PATH dir)
  cmake_path(GET path FILENAME name)
  install(FILES "${file}" DESTINATION "${dir}" RENAME "${name}")
endfunction()

# Everything the install rules take from the build: CPack installs from the
# built tree and builds nothing, so scripts/package.sh builds this first.
add_custom_target(tessary_package_inputs)

# Installs the built `target` (RUNTIME or LIBRARY) as the package's `path`.
function(tessary_install_built target kind path)
  cmake_path(GET path PARENT_PATH dir)
  install(TARGETS ${target} ${kind} DESTINATION "${dir}")
  # The compilers' and the C library's start files' ".comment" notes have no
  # use in a package (lintian's binary-has-unneeded-section; dh_strip drops
  # them too). After the target's rule, so after its strip.
  install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${path}\" COMMAND_ERROR_IS_FATAL ANY)")
  add_dependencies(tessary_package_inputs ${target})
endfunction()

tessary_install_built(tessary RUNTIME "${TESSARY_INSTALL_BINARY}")
# The launcher that starts it with its allocator settings (shell/shell.cmake).
cmake_path(GET TESSARY_INSTALL_PROGRAM PARENT_PATH launcher_dir)
install(PROGRAMS "${package_out}/tessary" DESTINATION "${launcher_dir}")
# The updater's root helper and the polkit action pkexec runs it under.
tessary_install_built(tessary_install_update RUNTIME "${TESSARY_INSTALL_HELPER}")
# The web process's answer extension, beside nothing else WebKit could load.
tessary_install_built(tessary_answer_extension LIBRARY "${TESSARY_INSTALL_EXTENSIONS}/tessary_answer_extension.so")
tessary_install_as("${package_out}/app.tessary.desktop.install-update.policy" "${TESSARY_INSTALL_POLICY}")
tessary_install_as("${package_out}/app.tessary.desktop" "${TESSARY_INSTALL_ENTRY}")
install(DIRECTORY "${TESSARY_ICON_DIR}/hicolor" DESTINATION "${TESSARY_INSTALL_ICONS}")
add_dependencies(tessary_package_inputs tessary_icons)
tessary_install_as("${package_out}/app.tessary.desktop.metainfo.xml" "${TESSARY_INSTALL_METAINFO}")
tessary_install_as("${package_out}/tessary.1.gz" "${TESSARY_INSTALL_MANUAL}")
tessary_install_as("${package_src}/copyright" "${TESSARY_INSTALL_DOCS}/copyright")
tessary_install_as("${package_out}/changelog.gz" "${TESSARY_INSTALL_DOCS}/changelog.gz")
add_dependencies(tessary_package_inputs tessary_package_docs)
# lintian's false readings of the program's Portuguese texts, each with its reason.
set(lintian_overrides "${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides/tessary")
tessary_install_as("${package_src}/lintian-overrides" "${lintian_overrides}")

# Every file of the package, one extended regular expression each as dpkg-deb
# lists it; the icons are the theme's sizes of the one drawing.
set(contents "")
foreach(path ${TESSARY_INSTALL_PROGRAM} ${TESSARY_INSTALL_BINARY} ${TESSARY_INSTALL_HELPER} ${TESSARY_INSTALL_EXTENSIONS}/tessary_answer_extension.so ${TESSARY_INSTALL_POLICY} ${TESSARY_INSTALL_ENTRY}
             ${TESSARY_INSTALL_METAINFO} ${TESSARY_INSTALL_MANUAL} ${TESSARY_INSTALL_DOCS}/copyright ${TESSARY_INSTALL_DOCS}/changelog.gz ${lintian_overrides})
  string(REPLACE "." "\\." escaped "${TESSARY_PACKAGE_PREFIX}/${path}")
  string(APPEND contents "${escaped}\n")
endforeach()
string(REPLACE "." "\\." icons "${TESSARY_PACKAGE_PREFIX}/${TESSARY_INSTALL_ICONS}/hicolor/")
string(REPLACE "." "\\." id "${TESSARY_APP_ID}")
string(APPEND contents "${icons}[^/]+/apps/${id}\\.(svg|png)\n")
file(WRITE "${package_out}/contents" "${contents}")
# The files the check opens, as shell assignments.
file(WRITE "${package_out}/paths.sh"
  "program=${TESSARY_PACKAGE_PREFIX}/${TESSARY_INSTALL_PROGRAM}\n"
  "binary=${TESSARY_PACKAGE_PREFIX}/${TESSARY_INSTALL_BINARY}\n"
  "entry=${TESSARY_PACKAGE_PREFIX}/${TESSARY_INSTALL_ENTRY}\n"
  "metainfo=${TESSARY_PACKAGE_PREFIX}/${TESSARY_INSTALL_METAINFO}\n"
  "scalable_icon=${TESSARY_PACKAGE_PREFIX}/${TESSARY_INSTALL_ICONS}/hicolor/scalable/apps/${TESSARY_APP_ID}.svg\n")
