# Setup commands through their functions: unlocking a local vault and moving a vault to PostgreSQL.
if(TARGET tessary_commands AND TARGET tessary_test_db)
  tessary_bench(bench_setup
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/setup_bench.cpp
    DEPS tessary_commands tessary_test_db)
endif()
