// The release feed's answer and the package signature come from the network.
// Input: the feed's JSON text, then NUL, the update key's text, NUL, a
// signature text, NUL, the package bytes (missing parts are empty). Reading
// never crashes, a release read keeps what the answer says, and a signature
// that holds over the package fails over any other package.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/updates/release_feed.h"
#include "crypto/minisign.h"
#include "fuzz/fuzz_check.h"
#include "store/models/json_text_reader.h"

using tessary::fuzz::check;
namespace updates = tessary::app;
namespace crypto = tessary::crypto;

namespace {

std::vector<std::string_view> split_parts(std::string_view text, std::size_t count) {
  std::vector<std::string_view> parts;
  while (parts.size() + 1 < count) {
    const auto end = text.find('\0');
    if (end == std::string_view::npos) break;
    parts.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  parts.push_back(text);
  parts.resize(count);
  return parts;
}

void check_signature(const crypto::MinisignPublicKey& key, std::string_view package, std::string_view signature) {
  std::vector<std::uint8_t> bytes(package.begin(), package.end());
  if (!crypto::verify_minisign(key, bytes, signature)) return;
  if (bytes.empty()) {
    bytes.push_back(0);
  } else {
    bytes[0] ^= 1;
  }
  check(!crypto::verify_minisign(key, bytes, signature));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = split_parts(std::string_view(reinterpret_cast<const char*>(data), size), 4);
  const auto feed = parts[0], key_text = parts[1], signature = parts[2], package = parts[3];

  std::string signature_from_feed;
  if (auto answer = tessary::store::parse_json_text(feed)) {
    const bool was_object = answer->is_object();
    if (auto release = updates::read_release(std::move(*answer), "linux-x86_64")) {
      check(was_object && release->answer.is_object());
      check(release->answer["version"] == release->version);
      check(!release->notes || !release->notes->empty());
      signature_from_feed = release->signature;
      if (auto version = updates::parse_release_version(release->version)) {
        check(!version->parts.empty());
        check(!updates::is_newer_release(*version, *version));
      }
    } else {
      check(!release.error().empty());
    }
  }

  const auto key = crypto::parse_minisign_public_key(key_text);
  if (!key) return 0;
  check_signature(*key, package, signature);
  if (!signature_from_feed.empty()) check_signature(*key, package, signature_from_feed);
  return 0;
}
