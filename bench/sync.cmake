# Pull of a large vault from the account-server double into an empty SQLite store.
if(TARGET tessary_sync AND TARGET tessary_test_support)
  tessary_bench(bench_sync
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/sync_pull.cpp
    DEPS tessary_sync tessary_test_support)
endif()
