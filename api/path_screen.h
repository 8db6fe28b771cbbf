#pragma once

#include <string_view>

namespace tessary::api {

// Whether an API path (with an optional query after the first '?') may be
// joined to a server address: it must start with a single '/', hold no
// white space, control character, '#' or '\', no encoded dot, slash,
// backslash or NUL in the path part, and no "." or ".." segment.
[[nodiscard]] bool is_api_path_allowed(std::string_view path);

}  // namespace tessary::api
