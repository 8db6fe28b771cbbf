#pragma once
// The program's version, set once by the build from the project's version:
// the about page, the release feed, the User-Agent and the package read it
// from here.

#include <string>
#include <string_view>

namespace tessary::api {

[[nodiscard]] std::string_view product_version();

// "TessaryDesktop/{version}".
[[nodiscard]] std::string default_user_agent();

}  // namespace tessary::api
