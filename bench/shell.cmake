# What bench/shell_bench.sh runs beside the desktop program (its figures come from the script):
# the bench vault it opens.
if(TARGET tessary_commands)
  add_executable(bench_shell_vault ${CMAKE_CURRENT_LIST_DIR}/shell_vault.cpp)
  tessary_target_options(bench_shell_vault)
  target_link_libraries(bench_shell_vault PRIVATE tessary_commands)
endif()

# The floor under the program's first frame: a bare WebKitGTK window.
if(TARGET tessary)
  pkg_check_modules(SHELL_FLOOR REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)
  add_executable(bench_shell_floor ${CMAKE_CURRENT_LIST_DIR}/shell_floor.cpp)
  tessary_target_options(bench_shell_floor)
  target_link_libraries(bench_shell_floor PRIVATE PkgConfig::SHELL_FLOOR)
endif()

# The bench variant: the program with bench/shell_bench.sh's probe, which
# unlocks a vault with a password from the environment. Never installed.
if(TARGET tessary)
  add_executable(tessary_bench ${CMAKE_CURRENT_LIST_DIR}/desktop_main.cpp ${PROJECT_SOURCE_DIR}/app/shell/program_main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/desktop_probe.cpp)
  tessary_target_options(tessary_bench)
  target_compile_definitions(tessary_bench PRIVATE "TESSARY_FREED_FILL=\"${TESSARY_FREED_FILL}\"")
  target_link_libraries(tessary_bench PRIVATE tessary_shell tessary_commands)
  add_dependencies(tessary_bench tessary_icons tessary_answer_extension)
  # Beside the program, whose icons and web extension it finds next to itself.
  set_target_properties(tessary_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY "$<TARGET_FILE_DIR:tessary>")
endif()
