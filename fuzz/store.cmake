# PostgreSQL connection addresses come from the user's settings.
if(TARGET tessary_store)
  tessary_fuzzer(fuzz_pg_address SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_pg_address.cpp DEPS tessary_store)
endif()
