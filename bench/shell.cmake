# The desktop program's vault for bench/shell_bench.sh (the shell's figures themselves come from the script).
if(TARGET tessary_commands)
  add_executable(bench_shell_vault ${CMAKE_CURRENT_LIST_DIR}/shell_vault.cpp)
  tessary_target_options(bench_shell_vault)
  target_link_libraries(bench_shell_vault PRIVATE tessary_commands)
endif()
