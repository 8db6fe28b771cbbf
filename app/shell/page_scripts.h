#pragma once

#include <string_view>

namespace tessary::app {

// Injected into the top frame of the embedded interface at document start;
// "@TOKEN@" is replaced by the process's bridge token.
extern const std::string_view kBridgeScript;

// Injected only when TESSARY_SELF_TEST=1: exercises the bridge and reports each step.
extern const std::string_view kSelfTestScript;

}  // namespace tessary::app
