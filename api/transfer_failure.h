#pragma once
// A failed transfer in the user's words: libcurl's result code mapped to a
// Portuguese sentence by its cause. libcurl's own text goes to the log.

#include <string>
#include <string_view>

namespace tessary::api {

// The sentence for libcurl result `curl_code`; an unknown code reads
// "falha de rede (código N)". Logs `curl_text` (no header, body or token
// ever reaches it).
[[nodiscard]] std::string transfer_failure_text(int curl_code, std::string_view curl_text);

}  // namespace tessary::api
