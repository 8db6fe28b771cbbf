# Outside input read by the vault core: CSV text, import files and TOTP seeds.
if(TARGET tessary_vault)
  foreach(name fuzz_csv fuzz_csv_import fuzz_import_file fuzz_totp)
    tessary_fuzzer(${name} SOURCES ${CMAKE_CURRENT_LIST_DIR}/${name}.cpp DEPS tessary_vault)
  endforeach()
endif()
