# The settings files and the updater's release feed come from outside the
# program: the user's hand edit, the administrator's file, the network.
if(TARGET tessary_app)
  # Only the readers under test and what they call, as for the shell's inputs.
  find_package(nlohmann_json REQUIRED)
  find_package(spdlog REQUIRED)
  pkg_check_modules(FUZZ_LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
  file(GLOB config_input_sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/app/config/*.cpp")
  set(config_support_sources logging/logging.cpp logging/log_filter.cpp logging/log_format.cpp
    platform/user_dirs.cpp platform/protected_data.cpp platform/protect_key.cpp)
  list(TRANSFORM config_support_sources PREPEND "${PROJECT_SOURCE_DIR}/app/")
  tessary_library(tessary_fuzz_config_input SOURCES ${config_input_sources} ${config_support_sources}
    DEPS tessary_store tessary_api nlohmann_json::nlohmann_json spdlog::spdlog PkgConfig::FUZZ_LIBSECRET)
  tessary_fuzzer(fuzz_config_file SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_config_file.cpp DEPS tessary_fuzz_config_input)

  tessary_library(tessary_fuzz_release_feed SOURCES "${PROJECT_SOURCE_DIR}/app/updates/release_feed.cpp"
    DEPS tessary_crypto tessary_models nlohmann_json::nlohmann_json)
  tessary_fuzzer(fuzz_release_feed SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_release_feed.cpp DEPS tessary_fuzz_release_feed)
endif()
