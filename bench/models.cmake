# Item payload reading and writing.
if(TARGET tessary_models)
  tessary_bench(bench_models
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/models_payload.cpp
    DEPS tessary_models)
endif()
