tessary_bench(bench_store
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/store_bench.cpp
  DEPS tessary_store)
