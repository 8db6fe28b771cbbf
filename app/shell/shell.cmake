# The desktop program: GTK 3 + WebKitGTK 4.1 shell around the embedded interface.
pkg_check_modules(GTK_SHELL REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1 keybinder-3.0
  ayatana-appindicator3-0.1 x11 xscrnsaver)
# --- the page-bridge script, compiled in ---------------------------------------
set(bridge_js "${CMAKE_CURRENT_SOURCE_DIR}/shell/bridge.js")
set(bridge_world_js "${CMAKE_CURRENT_SOURCE_DIR}/shell/bridge_world.js")
set(self_test_js "${CMAKE_CURRENT_SOURCE_DIR}/shell/self_test.js")
set(self_test_frame_js "${CMAKE_CURRENT_SOURCE_DIR}/shell/self_test_frame.js")
set(scripts_cpp "${CMAKE_CURRENT_BINARY_DIR}/page_scripts.cpp")
add_custom_command(OUTPUT "${scripts_cpp}"
  COMMAND ${CMAKE_COMMAND} -DBRIDGE=${bridge_js} -DBRIDGE_WORLD=${bridge_world_js} -DSELF_TEST=${self_test_js}
          -DSELF_TEST_FRAME=${self_test_frame_js} -DOUT=${scripts_cpp}
          -P "${CMAKE_CURRENT_SOURCE_DIR}/shell/embed_scripts.cmake"
  DEPENDS "${bridge_js}" "${bridge_world_js}" "${self_test_js}" "${self_test_frame_js}"
          "${CMAKE_CURRENT_SOURCE_DIR}/shell/embed_scripts.cmake"
  VERBATIM)

# --- the GTK shell and the program ----------------------------------------------
tessary_library(tessary_shell
  SOURCES
    shell/glib_log_bridge.cpp shell/run.cpp shell/shell.cpp shell/page_bridge.cpp
    shell/page_responder.cpp shell/page_answers.cpp shell/uri_scheme.cpp shell/web_view.cpp shell/dialogs.cpp shell/plugins.cpp
    shell/window_state.cpp shell/self_test.cpp shell/app_host.cpp shell/app_icon.cpp shell/icon_design.cpp shell/window_theme.cpp shell/scheme_handler.cpp
    shell/setup.cpp shell/program_options.cpp platform/gtk_clipboard.cpp "${scripts_cpp}"
    shell/global_shortcut.cpp shell/tray.cpp shell/tray_host.cpp platform/session_idle.cpp
  DEPS tessary_app tessary_ui_assets PkgConfig::GTK_SHELL OpenSSL::Crypto)

# Xlib's macros (Status, None, …) must not reach the other sources of a unity batch.
set_source_files_properties(shell/plugins.cpp shell/tray_host.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

# The web process's end of large answers (answer_extension.cpp), in the
# folder the shell gives WebKit: web-extensions beside the program in the
# build tree, TESSARY_INSTALL_EXTENSIONS installed.
pkg_check_modules(WEB_EXTENSION REQUIRED IMPORTED_TARGET webkit2gtk-web-extension-4.1)
add_library(tessary_answer_extension MODULE shell/answer_extension.cpp)
tessary_target_options(tessary_answer_extension)
target_link_libraries(tessary_answer_extension PRIVATE PkgConfig::WEB_EXTENSION nlohmann_json::nlohmann_json)
set_target_properties(tessary_answer_extension PROPERTIES
  PREFIX "" LIBRARY_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/web-extensions" CXX_VISIBILITY_PRESET hidden)

add_executable(tessary shell/main.cpp shell/program_main.cpp)
tessary_target_options(tessary)
target_link_libraries(tessary PRIVATE tessary_shell tessary_commands)
add_dependencies(tessary tessary_answer_extension)

# --- the launcher ---------------------------------------------------------------
# The program is started by a few-line launcher (shell/launcher.in) that sets
# these for it alone: installed, TESSARY_INSTALL_PROGRAM starting
# TESSARY_INSTALL_BINARY; in the build tree, launch-<program> beside each
# program. The program takes them out again (program_main.cpp).
# Cached, so the bench variant (bench/) builds the same start.
set(TESSARY_FREED_FILL "glibc.malloc.perturb=165:glibc.malloc.tcache_count=0" CACHE INTERNAL "")
set_source_files_properties(shell/program_main.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON
  COMPILE_DEFINITIONS "TESSARY_FREED_FILL=\"${TESSARY_FREED_FILL}\"")
foreach(LAUNCHED tessary tessary_bench)
  configure_file("${CMAKE_CURRENT_SOURCE_DIR}/shell/launcher.in" "${CMAKE_CURRENT_BINARY_DIR}/launch-${LAUNCHED}" @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
cmake_path(GET TESSARY_INSTALL_PROGRAM PARENT_PATH launcher_dir)
cmake_path(RELATIVE_PATH TESSARY_INSTALL_BINARY BASE_DIRECTORY "${launcher_dir}" OUTPUT_VARIABLE LAUNCHED)
configure_file("${CMAKE_CURRENT_SOURCE_DIR}/shell/launcher.in" "${CMAKE_CURRENT_BINARY_DIR}/package/tessary" @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# --- the program icon in an icon theme folder -----------------------------------
# The window icon's drawing, as SVG and PNGs: icons/ beside the program in the
# build tree (where the tray finds it) and, installed, the hicolor theme.
pkg_check_modules(ICON_CAIRO REQUIRED IMPORTED_TARGET cairo cairo-svg cairo-png)
add_executable(tessary_export_icons tools/export_icons.cpp shell/icon_design.cpp)
tessary_target_options(tessary_export_icons)
target_link_libraries(tessary_export_icons PRIVATE PkgConfig::ICON_CAIRO)
set(TESSARY_ICON_DIR "${CMAKE_CURRENT_BINARY_DIR}/icons")
set(icon_stamp "${TESSARY_ICON_DIR}/hicolor/scalable/apps/app.tessary.desktop.svg")
add_custom_command(OUTPUT "${icon_stamp}"
  COMMAND tessary_export_icons "${TESSARY_ICON_DIR}" app.tessary.desktop
  DEPENDS tessary_export_icons
  COMMENT "Drawing the program icon into ${TESSARY_ICON_DIR}"
  VERBATIM)
add_custom_target(tessary_icons ALL DEPENDS "${icon_stamp}")
add_dependencies(tessary tessary_icons)

include(${CMAKE_CURRENT_SOURCE_DIR}/package/package.cmake)

if(TESSARY_BUILD_TESTS)
  tessary_test(tessary_shell_tests
    SOURCES tests/assets/embedded_assets_test.cpp tests/glib_log_bridge_test.cpp tests/window_state_test.cpp
            tests/scheme_handler_test.cpp tests/setup_test.cpp tests/window_look_test.cpp tests/opener_test.cpp
            tests/program_options_test.cpp
    DEPS tessary_shell tessary_test_support OpenSSL::Crypto
    SHELL)
  if(TARGET tessary_shell_tests)
    target_compile_definitions(tessary_shell_tests PRIVATE TESSARY_BUILD_ICON_DIR="${TESSARY_ICON_DIR}"
      TESSARY_MANUAL_PAGE="${CMAKE_CURRENT_SOURCE_DIR}/package/tessary.1.in")
    add_dependencies(tessary_shell_tests tessary_icons)
  endif()
# Needs a display: run under Xvfb by scripts/e2e-desktop.sh, not on its own.
  add_executable(tessary_desktop_tests tests/gtk_clipboard_test.cpp)
  tessary_target_options(tessary_desktop_tests)
  target_link_libraries(tessary_desktop_tests PRIVATE tessary_shell GTest::gtest OpenSSL::Crypto)
  pkg_check_modules(X11_CLIENT REQUIRED IMPORTED_TARGET x11)
  add_executable(x11_close_window tests/x11_close_window.cpp)
  tessary_target_options(x11_close_window)
  target_link_libraries(x11_close_window PRIVATE PkgConfig::X11_CLIENT)
  # A desktop panel's StatusNotifier watcher on the session bus, for the tray's cases.
  pkg_check_modules(GIO_CLIENT REQUIRED IMPORTED_TARGET gio-2.0)
  add_executable(status_notifier_watcher tests/status_notifier_watcher.cpp)
  tessary_target_options(status_notifier_watcher)
  target_link_libraries(status_notifier_watcher PRIVATE PkgConfig::GIO_CLIENT)
  add_executable(x11_work_area tests/x11_work_area.cpp)
  tessary_target_options(x11_work_area)
  target_link_libraries(x11_work_area PRIVATE PkgConfig::X11_CLIENT)
  pkg_check_modules(PIXBUF REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)
  add_executable(x11_snapshot tests/x11_snapshot.cpp)
  tessary_target_options(x11_snapshot)
  target_link_libraries(x11_snapshot PRIVATE PkgConfig::X11_CLIENT PkgConfig::PIXBUF)
  # Looks for the vault's texts in the program's memory around a lock (scripts/e2e-desktop.sh).
  add_executable(memory_scan tests/memory_scan.cpp)
  tessary_target_options(memory_scan)
  add_dependencies(x11_snapshot memory_scan status_notifier_watcher)
  add_test(NAME e2e.shell
    COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/e2e-shell.sh" "$<TARGET_FILE:tessary>")
  set_tests_properties(e2e.shell PROPERTIES LABELS e2e TIMEOUT 120)
  add_test(NAME e2e.desktop
    COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/e2e-desktop.sh" "${CMAKE_CURRENT_BINARY_DIR}/launch-tessary"
            "$<TARGET_FILE:tessary_desktop_tests>" "$<TARGET_FILE:x11_close_window>" "$<TARGET_FILE:x11_snapshot>"
            "${CMAKE_BINARY_DIR}/e2e-output" "$<TARGET_FILE:x11_work_area>")
  set_tests_properties(e2e.desktop PROPERTIES LABELS e2e TIMEOUT 600)
  # Large answers with the answer extension missing, unloadable, or removed while the program runs.
  add_test(NAME e2e.desktop-listing COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/e2e-desktop.sh" --listing
                                            "$<TARGET_FILE:tessary>")
  set_tests_properties(e2e.desktop-listing PROPERTIES LABELS e2e TIMEOUT 540)

  # Tray, global shortcut and session idle against a real X server and session bus.
  add_executable(tessary_desk_tests tests/desk_test.cpp)
  tessary_target_options(tessary_desk_tests)
  target_link_libraries(tessary_desk_tests PRIVATE tessary_shell tessary_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(tessary_desk_tests PRIVATE TESSARY_BUILT_PROGRAM="$<TARGET_FILE:tessary>"
    TESSARY_TRAY_WATCHER="$<TARGET_FILE:status_notifier_watcher>")
  add_dependencies(tessary_desk_tests tessary_icons status_notifier_watcher)
  add_test(NAME e2e.desk
    COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/xvfb-session.sh" "$<TARGET_FILE:tessary_desk_tests>")
  set_tests_properties(e2e.desk PROPERTIES LABELS e2e TIMEOUT 120)
endif()
