#pragma once

#include <string_view>

namespace tessary::app {

// The page's side of the bridge: injected into the page's world of the top
// frame of the embedded interface at document start.
extern const std::string_view kBridgeScript;

// The program's side of the bridge: injected into the bridge's private world
// of the same frame; "@TOKEN@" is replaced by the process's bridge token.
extern const std::string_view kBridgeWorldScript;

// Injected only when TESSARY_SELF_TEST is set: drives the page and reports each
// step ("@SCENARIO@" names the drive); the frame probe runs in subframes and tries to reach the bridge from there.
extern const std::string_view kSelfTestScript;
extern const std::string_view kSelfTestFrameScript;

}  // namespace tessary::app
