/*
 * Fetches website icons from an icon endpoint as data addresses and keeps short text entries on
 * disk under keyed names. The two halves do not call each other: fetch_icon_batch neither reads
 * nor writes the cache, so looking up entries before a fetch and storing outcomes afterwards is up
 * to the caller. Reader and writer meet in entry_path and find the same entry only for the same
 * folder, key and exact host bytes. Hosts should therefore go through normalize_icon_hosts first,
 * which also gives the lower case that fetch_icon insists on.
 */
#include "clients/site_icons.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>

#include <nlohmann/json.hpp>

#include "api/url_rules.h"
#include "crypto/aes_hmac.h"
#include "crypto/base64.h"
#include "crypto/unicode.h"

namespace tessary::clients {
namespace {

namespace fs = std::filesystem;

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Changes A to Z whatever the locale; bytes of multi-byte UTF-8 characters pass through untouched.
std::string ascii_lowered(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), ascii_lower);
  return out;
}

// High half of each byte first: 0xAF gives "af", so a 32-byte HMAC gives 64 digits.
std::string lower_hex(std::span<const std::uint8_t> bytes) {
  static constexpr std::string_view digits = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 0x0F]);
  }
  return out;
}

// Borrows the text without copying it, so the span is good only while the text lives.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Bytes from 0x80 up fail whether char is signed (negative, below 0x20) or unsigned (above 0x7E).
// Empty text passes.
bool visible_ascii(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return (c >= 0x20 && c <= 0x7E) || c == '\t'; });
}

// Told apart from transport failures: an oversized icon is an answer.
api::ApiError icon_too_large() { return api::ApiError::status(413, "ICON_TOO_LARGE", "ícone grande demais"); }

// Nothing when the library cannot compute the HMAC: such a host then has
// no entry at all, rather than one shared with every other host.
std::optional<fs::path> entry_path(const fs::path& folder, std::span<const std::uint8_t> key, std::string_view host) {
  auto mac = crypto::hmac_sha256(key, {bytes_of(host)});
  if (!mac) return std::nullopt;
  return folder / (lower_hex(*mac) + ".txt");
}

}  // namespace

std::vector<std::string> normalize_icon_hosts(std::span<const std::string> hosts) {
  std::vector<std::string> out;
  out.reserve(hosts.size());
  // An empty or blank host is not dropped here; it stays as an empty string and is_valid_icon_host
  // turns it down later.
  for (const auto& host : hosts) out.push_back(ascii_lowered(crypto::trim_white_space(host)));
  std::ranges::sort(out);
  // unique drops only neighbouring repeats, so the sort has to come first. The cut comes last so
  // that repeats do not use up places: " B.com", "a.com", "b.com" count as two hosts. What is cut
  // is last in byte order, not last in the caller's order.
  auto repeats = std::ranges::unique(out);
  out.erase(repeats.begin(), repeats.end());
  if (out.size() > kMaxIconHosts) out.resize(kMaxIconHosts);
  return out;
}

// Expects a normalized host: an upper-case letter is refused like any other foreign character.
bool is_valid_icon_host(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  if (host.front() == '.' || host.back() == '.' || host.find('.') == std::string_view::npos) return false;
  bool named = false;
  for (char c : host) {
    const bool letter = c >= 'a' && c <= 'z';
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit && c != '-' && c != '.') return false;
    named = named || letter || c == '-';
  }
  return named;
}

fs::path icon_cache_path(const fs::path& folder, std::span<const std::uint8_t> key, std::string_view host) {
  return entry_path(folder, key, host).value_or(fs::path());
}

void write_icon_cache(const fs::path& folder, std::span<const std::uint8_t> key, std::string_view host,
                      std::string_view content) {
  // Failures just return: without an entry the next read is a miss and the host can be asked
  // again. The file's write time is what read_icon_cache later measures the age from.
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return;
  const auto path = entry_path(folder, key, host);
  if (!path) return;
  std::ofstream out(*path, std::ios::binary | std::ios::trunc);
  if (!out) return;
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

// The outer optional says whether the cache answers at all, the inner one whether there is an
// icon. A stale entry is left on disk and stops answering until it is written again.
std::optional<std::optional<std::string>> read_icon_cache(const fs::path& folder, std::span<const std::uint8_t> key,
                                                          std::string_view host,
                                                          std::chrono::system_clock::time_point now) {
  const auto path = entry_path(folder, key, host);
  if (!path) return std::nullopt;
  std::error_code ec;
  const auto written = fs::last_write_time(*path, ec);
  if (ec) return std::nullopt;
  std::ifstream in(*path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad() || !crypto::is_valid_utf8(content)) return std::nullopt;

  // Write times come on the file clock, while `now` is system time; they can be compared only
  // after this conversion.
  const auto written_at = std::chrono::file_clock::to_sys(written);
  if (written_at <= now) {
    // An empty file records an absence and gets the shorter lifetime: at 86,399 seconds it still
    // answers, at 86,400 it is a miss.
    const auto limit = content.empty() ? kNoIconEntryLifetime : kIconEntryLifetime;
    if (now - written_at >= limit) return std::nullopt;
  }
  // An engaged outer value holding an empty inner one. Returning std::nullopt here would read as a
  // miss and have the host fetched again.
  if (content.empty()) return std::optional<std::string>();
  return std::optional<std::string>(std::move(content));
}

// The returned view points at string literals, so it outlives both the argument and the local
// copies. "Image/JPG; x=1" becomes "image/jpg" and then "image/jpeg".
std::optional<std::string_view> icon_media_type(const std::optional<std::string>& content_type) {
  if (!content_type || !visible_ascii(*content_type)) return "image/png";
  std::string_view value = *content_type;
  value = value.substr(0, value.find(';'));
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  const std::string type = ascii_lowered(value);

  // Left the type as received, right the one put in the data address; aliases of JPEG and icon
  // files fold into one spelling each.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kTypes{{
      {"image/png", "image/png"},
      {"image/jpeg", "image/jpeg"},
      {"image/jpg", "image/jpeg"},
      {"image/gif", "image/gif"},
      {"image/webp", "image/webp"},
      {"image/svg+xml", "image/svg+xml"},
      {"image/x-icon", "image/x-icon"},
      {"image/ico", "image/x-icon"},
      {"image/vnd.microsoft.icon", "image/x-icon"},
  }};
  for (const auto& [received, used] : kTypes) {
    if (type == received) return used;
  }
  return std::nullopt;
}

std::expected<std::shared_ptr<api::HttpClient>, api::ApiError> make_icon_client(std::string user_agent) {
  api::HttpClientOptions options;
  options.user_agent = std::move(user_agent);
  options.request_timeout = kIconRequestTimeout;
  // One limit for the whole request, connecting included.
  options.connect_timeout = kIconRequestTimeout;
  options.max_response_bytes = kMaxIconBytes;
  return api::HttpClient::create(std::move(options));
}

IconOutcome fetch_icon(const std::shared_ptr<const api::HttpClient>& client, std::string_view base,
                       std::string_view host) {
  // An unfit host will not become fit by asking again, so it counts as an absence and no request
  // goes out.
  if (!is_valid_icon_host(host)) return IconOutcome::no_icon();
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);

  api::HttpRequest request;
  request.client = client;
  request.method = api::Method::Post;
  request.url = std::string(base) + "/icons";
  request.max_response_bytes = kMaxIconBytes;
  // Set so that an oversized body comes back as this exact error, which the comparison after
  // perform recognizes.
  request.too_large_error = icon_too_large();
  auto protocol = api::check_server_url(request.url, true);
  // A refused address says nothing about the host, so the outcome must not be one that is
  // remembered as an absence.
  if (!protocol) return IconOutcome::failed();
  request.protocol = *protocol;
  request.add_header("Accept", "image/*");
  request.add_header("Content-Type", "application/json");
  request.body = nlohmann::json{{"host", std::string(host)}}.dump();

  auto response = client->perform(request);
  // Too large is a lasting answer about this host; any other error here is a request that got no
  // answer and may work next time.
  if (!response) return response.error() == icon_too_large() ? IconOutcome::no_icon() : IconOutcome::failed();
  // 400 and 404 are taken as the server's word that there is no icon. Other non-success statuses,
  // such as 500, are Failed and leave the host open for a new try.
  if (response->status == 400 || response->status == 404) return IconOutcome::no_icon();
  if (!response->success()) return IconOutcome::failed();

  const auto type = icon_media_type(response->header("Content-Type"));
  if (!type || response->body.empty() || response->body.size() > kMaxIconBytes) return IconOutcome::no_icon();
  return IconOutcome::icon("data:" + std::string(*type) + ";base64," + crypto::base64_encode(bytes_of(response->body)));
}

std::vector<std::pair<std::string, IconOutcome>> fetch_icon_batch(std::string_view base,
                                                                  std::span<const std::string> hosts,
                                                                  std::string user_agent) {
  std::vector<std::pair<std::string, IconOutcome>> results;
  results.reserve(hosts.size());
  auto client = make_icon_client(std::move(user_agent));
  if (!client) {
    // Keeps one pair per host even without a client, so callers can match results to hosts either
    // way.
    for (const auto& host : hosts) results.emplace_back(host, IconOutcome::failed());
    return results;
  }
  const std::shared_ptr<const api::HttpClient> shared = std::move(*client);

  // Each worker takes the next host in list order when its fetch ends, so
  // at most kIconFetchesInFlight run at once.
  std::atomic<std::size_t> next{0};
  // Guards `results` alone; `next` is atomic and the hosts are only read.
  std::mutex results_mutex;
  auto work = [&] {
    // fetch_add returns the old value, so no index is handed out twice. With 8 hosts, six workers
    // start on 0 to 5, and the first to finish takes 6.
    for (std::size_t i = next.fetch_add(1); i < hosts.size(); i = next.fetch_add(1)) {
      IconOutcome outcome = fetch_icon(shared, base, hosts[i]);
      // Taken after the fetch, so a slow request does not hold up the other workers.
      std::scoped_lock lock(results_mutex);
      results.emplace_back(hosts[i], std::move(outcome));
    }
  };
  {
    // The jthreads join when this block ends. That makes `results` complete before the return and
    // keeps the locals captured by reference alive while workers use them.
    std::vector<std::jthread> workers;
    const std::size_t count = std::min(kIconFetchesInFlight, hosts.size());
    try {
      // Starts at 1 because the calling thread is a worker too. If no thread can be started, it
      // still goes through the whole list itself.
      for (std::size_t i = 1; i < count; ++i) workers.emplace_back(work);
    } catch (const std::system_error&) {
      // Fewer threads only means fewer fetches at once.
    }
    if (count > 0) work();
  }
  return results;
}

}  // namespace tessary::clients
