# libFuzzer targets of the cryptographic core.
tessary_fuzzer(fuzz_enc_string SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_enc_string.cpp DEPS tessary_crypto)
tessary_fuzzer(fuzz_base64 SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_base64.cpp DEPS tessary_crypto)
tessary_fuzzer(fuzz_public_key SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_public_key.cpp DEPS tessary_crypto)
