#pragma once
// What the updater reads from the release feed's answer: the release offered
// for this machine, and whether its version is newer than the running one.
// Kept apart from the requests so that the reading can be fuzzed alone.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tessary::app {

// A newer release the feed offers.
struct FoundRelease {
  std::string version;
  std::optional<std::string> notes;
  nlohmann::json answer;  // the feed's whole answer
  std::string package_url;
  std::string signature;  // the minisign signature text of the package
};

// The release of `platform` ("linux-x86_64", say) in the feed's answer: its
// "version", "notes" (an empty one counts as none) and the platform entry's
// "url" and "signature" (Base64 of the signature file, decoded here). The
// reason in Portuguese, lower case, when the answer holds none.
[[nodiscard]] std::expected<FoundRelease, std::string> read_release(nlohmann::json answer, std::string_view platform);

// The numeric parts of "1.2.3" (a leading "v" allowed) and whether a
// pre-release suffix ("-…") follows; a build suffix ("+…") is dropped.
struct ReleaseVersion {
  std::vector<std::uint64_t> parts;
  bool prerelease = false;
};
[[nodiscard]] std::optional<ReleaseVersion> parse_release_version(std::string_view text);

// True when `release` comes after `current`: missing parts count as 0, and a
// release equal but for a pre-release suffix of the running one is newer.
[[nodiscard]] bool is_newer_release(const ReleaseVersion& release, const ReleaseVersion& current);

}  // namespace tessary::app
