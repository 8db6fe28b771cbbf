/*
 * Turns the feed's JSON answer into a release to offer, and orders versions by their numbers.
 * read_release stops with a reason at the first required part it cannot read, but takes the
 * version as any string. Its form is checked only in parse_release_version, whose results
 * is_newer_release compares.
 */
#include "app/updates/release_feed.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "crypto/base64.h"

namespace tessary::app {
namespace {

std::optional<std::string> string_member(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  // A member of another type counts as absent: a numeric "version" refuses the answer, numeric
  // "notes" just leave none.
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

std::expected<FoundRelease, std::string> read_release(nlohmann::json answer, std::string_view platform) {
  const auto unreadable = [] { return std::unexpected(std::string("resposta do serviço de atualização ilegível")); };
  if (!answer.is_object()) return unreadable();
  auto version = string_member(answer, "version");
  if (!version) return unreadable();
  const auto platforms = answer.find("platforms");
  if (platforms == answer.end() || !platforms->is_object()) return unreadable();
  const auto entry = platforms->find(std::string(platform));
  if (entry == platforms->end() || !entry->is_object()) {
    return std::unexpected(std::string("não há pacote desta versão para este sistema"));
  }
  auto url = string_member(*entry, "url");
  auto signature = string_member(*entry, "signature");
  if (!url || !signature) return unreadable();
  // The signature travels as Base64 of the signature file.
  auto signature_text = crypto::base64_decode(*signature);
  if (!signature_text) return std::unexpected(std::string("assinatura do pacote ilegível"));

  FoundRelease release;
  release.version = std::move(*version);
  release.notes = string_member(answer, "notes");
  if (release.notes && release.notes->empty()) release.notes.reset();
  release.package_url = std::move(*url);
  release.signature.assign(signature_text->begin(), signature_text->end());
  // Moved last, since `platforms` and `entry` point into `answer` and the notes are read from it
  // above.
  release.answer = std::move(answer);
  return release;
}

std::optional<ReleaseVersion> parse_release_version(std::string_view text) {
  if (text.starts_with('v')) text.remove_prefix(1);
  ReleaseVersion version;
  // The first mark decides: "1.2.3-rc.1+5" is a pre-release, "1.2.3+5-a" is not.
  const auto suffix = text.find_first_of("-+");
  if (suffix != std::string_view::npos) {
    version.prerelease = text[suffix] == '-';
    text = text.substr(0, suffix);
  }
  while (true) {
    const auto dot = text.find('.');
    const auto part = text.substr(0, dot);
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    // Refuses empty parts ("1..2", "1."), trailing characters ("2x") and numbers past 64 bits.
    if (part.empty() || ec != std::errc{} || end != part.data() + part.size()) return std::nullopt;
    version.parts.push_back(value);
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  return version;
}

bool is_newer_release(const ReleaseVersion& release, const ReleaseVersion& current) {
  auto a = release.parts;
  auto b = current.parts;
  // Padded with zeros, "1.2" equals "1.2.0"; numeric comparison puts 1.10 after 1.9.
  a.resize(std::max(a.size(), b.size()));
  b.resize(a.size());
  if (a != b) return a > b;
  // With equal numbers, 1.2.0 follows 1.2.0-rc.1, but rc.2 does not count as newer than rc.1.
  return !release.prerelease && current.prerelease;
}

}  // namespace tessary::app
