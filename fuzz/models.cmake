# The JSON text reader of the item data model, fed arbitrary bytes.
if(TARGET tessary_models)
  tessary_fuzzer(fuzz_json_text
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_json_text.cpp
    DEPS tessary_models)
endif()
