# TESSARY_SANITIZE: AddressSanitizer and UndefinedBehaviorSanitizer on every target.
# TESSARY_FUZZ (clang): the same build with the project's libraries also
# instrumented for libFuzzer, so one build runs the sanitized tests and the
# fuzz targets (see tessary_library and tessary_fuzzer).
if(TESSARY_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TESSARY_FUZZ needs clang (libFuzzer), e.g. CXX=clang++-16")
  endif()
  set(TESSARY_SANITIZE ON)
endif()
if(TESSARY_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
