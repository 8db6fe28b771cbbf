# Benchmarks of the cryptographic core, each against the bare OpenSSL calls.
tessary_bench(crypto_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/crypto_bench.cpp DEPS tessary_crypto OpenSSL::Crypto)
