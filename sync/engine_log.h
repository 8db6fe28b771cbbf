#pragma once
// Log lines of the engine, under the target "tessary_sync::engine". Never
// pass item contents, tokens or keys here.

#include <string_view>

namespace tessary::sync {

void log_engine_info(std::string_view text);
void log_engine_warning(std::string_view text);

}  // namespace tessary::sync
