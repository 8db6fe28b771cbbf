# Writes the page scripts as C++ raw strings.
file(READ "${BRIDGE}" bridge)
file(READ "${SELF_TEST}" self_test)
set(content "// Generated from bridge.js and self_test.js; do not edit.\n#include \"app/shell/page_scripts.h\"\n\nnamespace tessary::app {\n\nconst std::string_view kBridgeScript = R\"tessary_js(${bridge})tessary_js\";\n\nconst std::string_view kSelfTestScript = R\"tessary_js(${self_test})tessary_js\";\n\n}  // namespace tessary::app\n")
file(WRITE "${OUT}.tmp" "${content}")
file(RENAME "${OUT}.tmp" "${OUT}")
