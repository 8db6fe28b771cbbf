# Vault commands through their functions: listing, authenticator codes and CSV import.
if(TARGET tessary_commands)
  tessary_bench(bench_commands
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/commands_bench.cpp
    DEPS tessary_commands)
endif()
