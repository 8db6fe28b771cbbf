/*
 * Decides whether a request may reach the test host, and prepares the token, policy and data
 * folder a run depends on. The three request checks compare headers with a HostIdentity in a fixed
 * order, Host, then Origin, then token, and return the first mismatch, so a request wrong in both
 * Host and token reports wrong_host. Nothing here keeps state: the results depend on the
 * arguments, the random source and the file system.
 */
#include "tests/ui_host/request_checks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <system_error>

#include <fmt/format.h>
#include <openssl/rand.h>

#include "crypto/secure_buffer.h"

namespace tessary::test_host {
namespace {

// An empty first argument never matches, so a blank token is refused even if the run's own token
// were blank too, as it is when make_token fails.
bool same_secret(std::string_view a, std::string_view b) { return !a.empty() && crypto::constant_time_equal(a, b); }

bool exact(const std::optional<std::string_view>& got, const std::string& want) { return got && *got == want; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool offers_token(std::string_view protocols, std::string_view token) {
  while (!protocols.empty()) {
    const auto comma = protocols.find(',');
    const auto one = trim(protocols.substr(0, comma));
    // For "tessary-events, tessary-token.ab" the first pass tests "tessary-events" and leaves "
    // tessary-token.ab", whose leading blank trim removes. Without a comma the rest is the last
    // entry and the loop ends.
    protocols = comma == std::string_view::npos ? std::string_view{} : protocols.substr(comma + 1);
    if (one.starts_with(kTokenProtocolPrefix) && same_secret(one.substr(kTokenProtocolPrefix.size()), token)) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::string HostIdentity::host() const { return fmt::format("127.0.0.1:{}", port); }
std::string HostIdentity::origin() const { return fmt::format("http://127.0.0.1:{}", port); }

Refusal check_asset_request(const HostIdentity& id, const RequestHeaders& h) {
  if (!exact(h.host, id.host())) return Refusal::wrong_host;
  if (h.origin && *h.origin != id.origin()) return Refusal::wrong_origin;
  return Refusal::none;
}

Refusal check_call_request(const HostIdentity& id, const RequestHeaders& h) {
  if (!exact(h.host, id.host())) return Refusal::wrong_host;
  if (!exact(h.origin, id.origin())) return Refusal::wrong_origin;
  if (!h.token || !same_secret(*h.token, id.token)) return Refusal::wrong_token;
  return Refusal::none;
}

Refusal check_socket_request(const HostIdentity& id, const RequestHeaders& h) {
  if (!exact(h.host, id.host())) return Refusal::wrong_host;
  if (!exact(h.origin, id.origin())) return Refusal::wrong_origin;
  if (!h.protocols || !offers_token(*h.protocols, id.token)) return Refusal::wrong_token;
  return Refusal::none;
}

std::string_view refusal_text(Refusal r) {
  switch (r) {
    case Refusal::none: return "";
    case Refusal::wrong_host: return "Host recusado";
    case Refusal::wrong_origin: return "Origem recusada";
    case Refusal::wrong_token: return "Token ausente ou errado";
  }
  return "";
}

std::string make_token() {
  std::array<unsigned char, 32> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) return {};
  std::string out;
  for (const auto b : bytes) out += fmt::format("{:02x}", b);
  return out;
}

bool acceptable_token(std::string_view token) {
  // The length need not be even, just 64 or more. Allowing hex digits alone also keeps commas and
  // blanks out of the token, which offers_token would otherwise split or trim.
  if (token.size() < 64) return false;
  for (const char c : token) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

std::string host_policy(std::string_view policy, std::uint16_t port) {
  std::string out;
  bool replaced = false;
  const auto connect = fmt::format("connect-src http://127.0.0.1:{0} ws://127.0.0.1:{0}", port);
  while (!policy.empty()) {
    const auto end = policy.find("; ");
    std::string_view directive = policy.substr(0, end);
    policy = end == std::string_view::npos ? std::string_view{} : policy.substr(end + 2);
    if (!out.empty()) out += "; ";
    if (directive == "connect-src" || directive.starts_with("connect-src ")) {
      out += connect;
      replaced = true;
    } else {
      out += directive;
    }
  }
  if (!replaced) {
    if (!out.empty()) out += "; ";
    out += connect;
  }
  return out;
}

std::optional<std::string> data_dir_problem(const std::filesystem::path& dir) {
  std::error_code ec;
  if (!dir.is_absolute()) return "a pasta de dados precisa de um caminho absoluto";
  // symlink_status does not follow a link, so a link to a directory is refused here, before the
  // path is resolved below.
  const auto status = std::filesystem::symlink_status(dir, ec);
  if (ec || !std::filesystem::is_directory(status)) return "a pasta de dados não existe ou não é uma pasta";
  const auto temp = std::filesystem::weakly_canonical(std::filesystem::temp_directory_path(ec), ec);
  const auto real = std::filesystem::weakly_canonical(dir, ec);
  // Both sides are resolved first, so a temporary folder reached through a link still compares
  // equal. With /tmp as that folder, /tmp/run1 passes and /tmp/a/run1 does not.
  if (ec || real.parent_path() != temp) return "a pasta de dados precisa estar direto na pasta temporária do sistema";
  if (!std::filesystem::is_empty(real, ec) || ec) return "a pasta de dados precisa estar vazia";
  struct stat st {};
  if (::stat(real.c_str(), &st) != 0 || st.st_uid != ::geteuid()) return "a pasta de dados não é deste usuário";
  return std::nullopt;
}

}  // namespace tessary::test_host
