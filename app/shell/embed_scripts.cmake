# Writes the page scripts as C++ raw strings.
file(READ "${BRIDGE}" bridge)
file(READ "${BRIDGE_WORLD}" bridge_world)
file(READ "${SELF_TEST}" self_test)
file(READ "${SELF_TEST_FRAME}" self_test_frame)
set(content "// Generated from bridge.js, bridge_world.js, self_test.js and self_test_frame.js; do not edit.\n#include \"app/shell/page_scripts.h\"\n\nnamespace tessary::app {\n\nconst std::string_view kBridgeScript = R\"tessary_js(${bridge})tessary_js\";\n\nconst std::string_view kBridgeWorldScript = R\"tessary_js(${bridge_world})tessary_js\";\n\nconst std::string_view kSelfTestScript = R\"tessary_js(${self_test})tessary_js\";\n\nconst std::string_view kSelfTestFrameScript = R\"tessary_js(${self_test_frame})tessary_js\";\n\n}  // namespace tessary::app\n")
file(WRITE "${OUT}.tmp" "${content}")
file(RENAME "${OUT}.tmp" "${OUT}")
