# Page-bridge messages, dialog options and log filter directives come from outside the program.
if(TARGET tessary_app)
  tessary_fuzzer(fuzz_bridge_message SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_bridge_message.cpp DEPS tessary_app)
  tessary_fuzzer(fuzz_log_filter SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_log_filter.cpp DEPS tessary_app)
  # The app's core library has no GTK part, so it builds in the fuzz configuration too.
  tessary_fuzzer(fuzz_dialog_options SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_dialog_options.cpp DEPS tessary_app)
endif()
