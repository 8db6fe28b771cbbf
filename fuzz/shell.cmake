# Page-bridge messages, dialog options and log filter directives come from outside the program.
if(TARGET tessary_app)
  # Only the readers under test: linking the whole app core would have the
  # fuzz build compile the sync engine and everything else the app links.
  find_package(nlohmann_json REQUIRED)
  find_package(spdlog REQUIRED)
  find_package(Boost 1.81 REQUIRED COMPONENTS url)
  set(shell_input_sources bridge/bridge_protocol.cpp bridge/wiped_json.cpp bridge/command_acl.cpp dialog_options.cpp
    navigation_policy.cpp logging/log_filter.cpp assets/manifest.cpp)
  list(TRANSFORM shell_input_sources PREPEND "${PROJECT_SOURCE_DIR}/app/")
  # The program's version, which the identity header reads, made by the api layer's build.
  list(APPEND shell_input_sources "${PROJECT_BINARY_DIR}/api/product_version.cpp")
  tessary_library(tessary_fuzz_shell_input SOURCES ${shell_input_sources}
    DEPS tessary_models nlohmann_json::nlohmann_json spdlog::spdlog Boost::url)
  tessary_fuzzer(fuzz_bridge_message SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_bridge_message.cpp DEPS tessary_fuzz_shell_input)
  tessary_fuzzer(fuzz_log_filter SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_log_filter.cpp DEPS tessary_fuzz_shell_input)
  tessary_fuzzer(fuzz_dialog_options SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_dialog_options.cpp DEPS tessary_fuzz_shell_input)
endif()
