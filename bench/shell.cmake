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
