# Vault core: list summaries, CSV import and protected export of 10,000 items (SQLite).
if(TARGET tessary_vault)
  tessary_bench(bench_vault
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/vault_bench.cpp
    DEPS tessary_vault)
endif()
