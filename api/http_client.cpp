/*
 * Runs single blocking HTTP exchanges over libcurl easy handles drawn from a per-client pool.
 * HttpClient::perform takes a handle, resets it, configures it through set_method, header_list,
 * set_transport and set_limits, and then lets libcurl call back into on_header, on_body, on_read
 * and on_progress. Those callbacks work on an Exchange and a PartReader that live on perform's
 * stack, so the handle has to forget both before it returns to the pool. Afterwards the flags left
 * in Exchange are examined ahead of libcurl's own result code. A request that recorded a failure
 * while being built is turned away before a handle is taken.
 */
#include "api/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <span>

#include "api/input_checks.h"
#include "api/response_body.h"
#include "api/transfer_failure.h"
#include "api/url_rules.h"
#include "crypto/wipe.h"

namespace tessary::api {
namespace {

// Bounds the idle handles, not the concurrent ones: after 20 simultaneous calls finish, 16 handles
// stay pooled and the surplus is destroyed.
constexpr std::size_t max_pooled_handles = 16;

// Besides blanks, controls and non-ASCII bytes, this refuses ':' because it ends a name and ';'
// because header_list uses it to mark an empty value.
bool valid_header_name(std::string_view name) {
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u > 0x20 && u < 0x7F && c != ':' && c != ';';
  });
}

// Bytes are compared unsigned, so UTF-8 text passes while CR, LF and NUL are refused; a line break
// would otherwise start another header line.
bool valid_header_value(std::string_view value) {
  return std::none_of(value.begin(), value.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && c != '\t') || u == 0x7F;
  });
}

std::once_flag curl_init_once;
// Written only inside call_once, which also makes the write visible to threads returning from it,
// so create reads it without a lock. A failed initialisation is not retried.
bool curl_ready = false;

// The list's copies of the header lines (the authorization line among them)
// are wiped before libcurl frees them.
struct SlistFree {
  void operator()(curl_slist* list) const {
    for (curl_slist* node = list; node != nullptr; node = node->next) {
      crypto::wipe(std::span(reinterpret_cast<std::uint8_t*>(node->data), std::strlen(node->data)));
    }
    curl_slist_free_all(list);
  }
};

// State of one transfer, handed to the callbacks as their user pointer. A callback can only return
// a number to libcurl, so the flags record why it stopped and perform turns them into an error.
struct Exchange {
  HttpResponse response;
  std::size_t limit = 0;
  bool too_large = false;
  // Inactivity watch of idle-bounded transfers.
  std::chrono::milliseconds idle_limit{0};
  // Starts at construction, so time spent before the first byte also counts as idle.
  std::chrono::steady_clock::time_point last_moved = std::chrono::steady_clock::now();
  curl_off_t moved = 0;
  bool idle = false;
};

// libcurl keeps calling this while nothing moves, which is how a stall gets noticed. Both
// directions are summed, so traffic either way restarts the clock. With a 30 s limit, a total
// stuck at 5000 bytes for 31 s sets idle and aborts.
int on_progress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
  auto* ex = static_cast<Exchange*>(user);
  auto now = std::chrono::steady_clock::now();
  if (dlnow + ulnow != ex->moved) {
    ex->moved = dlnow + ulnow;
    ex->last_moved = now;
    return 0;
  }
  if (now - ex->last_moved > ex->idle_limit) {
    ex->idle = true;
    return 1;
  }
  return 0;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  std::size_t n = size * count;
  // Refusing the bytes ends the transfer here: nothing past the limit is read.
  if (!append_within_limit(ex->response.body, std::string_view(data, n), ex->limit)) {
    ex->too_large = true;
    // A count other than n makes libcurl stop with a write error; perform tests too_large first
    // and so reports the real cause.
    return 0;
  }
  return n;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  std::size_t n = size * count;
  std::string_view line(data, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    // Without this, headers of an interim answer would be mixed with those of the final one.
    ex->response.headers.clear();  // a new status line (after 100 Continue)
    return n;
  }
  // Splits at the first colon only, so "Host: a:80" gives "Host" and "a:80". The blank line that
  // closes a header block has no colon and is skipped.
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return n;
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  ex->response.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  return n;
}

// Feeds body_parts to libcurl, and rewinds when a resend needs it.
struct PartReader {
  const std::vector<std::string>* parts = nullptr;
  // Position of the next byte to send: offset bytes of parts[index] are already out, and index
  // equal to the number of parts means the end.
  std::size_t index = 0;
  std::size_t offset = 0;
};

// Fills libcurl's buffer across part boundaries. With parts of 3 and 5 bytes and room for 4, the
// first call copies 3 + 1 and leaves index 1, offset 1; the second copies the other 4; the third
// returns 0, the end of the body.
std::size_t on_read(char* out, std::size_t size, std::size_t count, void* user) {
  auto* r = static_cast<PartReader*>(user);
  std::size_t room = size * count;
  std::size_t written = 0;
  while (written < room && r->index < r->parts->size()) {
    const std::string& part = (*r->parts)[r->index];
    std::size_t n = std::min(room - written, part.size() - r->offset);
    std::copy_n(part.data() + r->offset, n, out + written);
    written += n;
    r->offset += n;
    // This also steps over an empty part, where n is 0; without the advance the loop would never
    // end.
    if (r->offset == part.size()) {
      ++r->index;
      r->offset = 0;
    }
  }
  return written;
}

// Turns an absolute body offset into a part and an offset within it. With parts of 3 and 5 bytes,
// offset 4 lands on index 1, offset 1; offset 8 is the end and succeeds; offset 9 fails.
int on_seek(void* user, curl_off_t offset, int origin) {
  auto* r = static_cast<PartReader*>(user);
  if (origin != SEEK_SET || offset < 0) return CURL_SEEKFUNC_CANTSEEK;
  auto remaining = static_cast<std::size_t>(offset);
  r->index = 0;
  r->offset = 0;
  while (r->index < r->parts->size() && remaining >= (*r->parts)[r->index].size()) {
    remaining -= (*r->parts)[r->index].size();
    ++r->index;
  }
  if (r->index == r->parts->size() && remaining > 0) return CURL_SEEKFUNC_FAIL;
  r->offset = remaining;
  return CURL_SEEKFUNC_OK;
}

std::size_t parts_size(const std::vector<std::string>& parts) {
  std::size_t total = 0;
  for (const auto& part : parts) total += part.size();
  return total;
}

std::string too_large_text(std::size_t limit) {
  return "resposta do servidor maior que o limite de " + std::to_string(limit) + " bytes";
}

}  // namespace

std::string_view method_name(Method method) {
  switch (method) {
    case Method::Get: return "GET";
    case Method::Post: return "POST";
    case Method::Put: return "PUT";
    case Method::Delete: return "DELETE";
  }
  return "GET";
}

HttpRequest::~HttpRequest() { crypto::wipe(body); }

void HttpRequest::add_header(std::string_view name, std::string_view value) {
  if (!valid_header_name(name) || !valid_header_value(value)) {
    fail("valor de cabeçalho inválido");
    return;
  }
  headers.emplace_back(std::string(name), std::string(value));
}

// The old value is cleared before the checks, so a refused call leaves no earlier credential in
// place.
void HttpRequest::set_authorization(std::string_view scheme, std::string_view credentials) {
  authorization.clear();
  if (!valid_header_value(scheme) || !valid_header_value(credentials)) {
    fail("valor de cabeçalho inválido");
    return;
  }
  authorization.reserve(scheme.size() + 1 + credentials.size());
  authorization.append(scheme);
  authorization.push_back(' ');
  authorization.append(credentials);
}

// Keeps the first reason; later ones are ignored.
void HttpRequest::fail(std::string reason) {
  if (!failure) failure = std::move(reason);
}

HttpResponse::~HttpResponse() { crypto::wipe(body); }

// Scans the whole list without stopping at a match, because on_header appends in arrival order and
// a later duplicate has to win.
std::optional<std::string> HttpResponse::header(std::string_view name) const {
  std::optional<std::string> found;
  for (const auto& [key, value] : headers) {
    if (ascii_iequals(key, name)) found = value;
  }
  return found;
}

// A handle belongs either to the pool or to the one perform call that took it, so two threads
// never drive the same handle. Idle handles keep their connections open, and curl_easy_reset does
// not close them.
struct HttpClient::Pool {
  std::mutex mutex;
  std::vector<CURL*> idle;

  ~Pool() {
    for (CURL* handle : idle) curl_easy_cleanup(handle);
  }
  CURL* take() {
    {
      // The lock covers only the vector; creating and destroying handles happens outside it so
      // other threads need not wait.
      std::lock_guard lock(mutex);
      if (!idle.empty()) {
        CURL* handle = idle.back();
        idle.pop_back();
        return handle;
      }
    }
    return curl_easy_init();
  }
  void give_back(CURL* handle) {
    {
      std::lock_guard lock(mutex);
      if (idle.size() < max_pooled_handles) {
        idle.push_back(handle);
        return;
      }
    }
    curl_easy_cleanup(handle);
  }
};

HttpClient::HttpClient(HttpClientOptions options) : options_(std::move(options)), pool_(std::make_unique<Pool>()) {}

// Defined here because unique_ptr needs the complete Pool type to delete it.
HttpClient::~HttpClient() = default;

std::expected<std::shared_ptr<HttpClient>, ApiError> HttpClient::create(HttpClientOptions options) {
  std::call_once(curl_init_once, [] { curl_ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  if (!curl_ready) return std::unexpected(ApiError::network("cliente HTTP indisponível"));
  // The constructor is private, so make_shared could not call it.
  return std::shared_ptr<HttpClient>(new HttpClient(std::move(options)));
}

namespace {

// CURLOPT_POST makes libcurl send a body, while CURLOPT_CUSTOMREQUEST replaces just the verb. A
// PUT is therefore set up as a POST under another name, and a DELETE without a body returns early
// so that none is announced.
void set_method(CURL* h, const HttpRequest& request, PartReader& reader) {
  switch (request.method) {
    case Method::Get: curl_easy_setopt(h, CURLOPT_HTTPGET, 1L); return;
    case Method::Delete:
      curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "DELETE");
      if (request.body.empty() && request.body_parts.empty()) return;
      break;
    case Method::Put: curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "PUT"); break;
    case Method::Post: break;
  }
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  if (!request.body_parts.empty()) {
    reader.parts = &request.body_parts;
    curl_easy_setopt(h, CURLOPT_READFUNCTION, &on_read);
    curl_easy_setopt(h, CURLOPT_READDATA, &reader);
    curl_easy_setopt(h, CURLOPT_SEEKFUNCTION, &on_seek);
    curl_easy_setopt(h, CURLOPT_SEEKDATA, &reader);
    // Has to equal the total that on_read delivers, since libcurl announces it as the body length.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(parts_size(request.body_parts)));
    return;
  }
  // libcurl keeps this pointer without copying, so the request must outlive the transfer. The
  // explicit size lets the body contain NUL bytes.
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
}

std::unique_ptr<curl_slist, SlistFree> header_list(const HttpRequest& request) {
  curl_slist* list = nullptr;
  if (!request.authorization.empty()) {
    constexpr std::string_view name = "Authorization: ";
    crypto::SecretText line;
    line.reserve(name.size() + request.authorization.size() + 1);
    line.append(name);
    line.append(request.authorization);
    line.push_back('\0');  // libcurl copies a C string
    list = curl_slist_append(list, line.data());
  }
  bool has_content_type = false;
  for (const auto& [name, value] : request.headers) {
    if (ascii_iequals(name, "Content-Type")) has_content_type = true;
    // libcurl sends "Name;" as a header with an empty value.
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    // curl_slist_append copies the text, so line may die at the end of each turn.
    list = curl_slist_append(list, line.c_str());
  }
  // No invented content type for bodiless writes, no 100-continue stalls.
  if (!has_content_type) list = curl_slist_append(list, "Content-Type:");
  // A name with nothing after the colon removes a header that libcurl would add by itself.
  list = curl_slist_append(list, "Expect:");
  return std::unique_ptr<curl_slist, SlistFree>(list);
}

void set_limits(CURL* h, const HttpClientOptions& options, const HttpRequest& request, Exchange& ex) {
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count()));
  if (request.idle_bounded) {
    // No total limit: the transfer fails only when nothing moves for idle_timeout.
    ex.idle_limit = options.idle_timeout;
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 0L);
    // libcurl calls the progress function only while this option is 0.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &ex);
  } else {
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(options.request_timeout.count()));
  }
  // Lets libcurl refuse an answer whose announced length already exceeds the limit; on_body
  // enforces the limit when no length is announced.
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(ex.limit));
}

void set_transport(CURL* h, const HttpClientOptions& options, const HttpRequest& request) {
  // Keeps libcurl from using signals for time-outs, which would be unsafe with several threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // libcurl's own trace would carry headers (bearer tokens) to the standard error.
  curl_easy_setopt(h, CURLOPT_VERBOSE, 0L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, request.protocol.c_str());
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  // Sets the lowest version accepted, so TLS 1.3 can still be negotiated.
  curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  if (!options.ca_file.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, options.ca_file.c_str());
  curl_easy_setopt(h, CURLOPT_USERAGENT, options.user_agent.c_str());
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  // A proxy from the environment must never see loopback traffic.
  if (is_loopback_url(request.url)) curl_easy_setopt(h, CURLOPT_PROXY, "");
}

}  // namespace

std::expected<HttpResponse, ApiError> HttpClient::perform(const HttpRequest& request) const {
  if (request.failure) return std::unexpected(ApiError::network(*request.failure));
  CURL* h = pool_->take();
  if (h == nullptr) return std::unexpected(ApiError::network("cliente HTTP indisponível"));
  curl_easy_reset(h);

  Exchange ex;
  ex.limit = request.max_response_bytes.value_or(options_.max_response_bytes);
  char error_text[CURL_ERROR_SIZE] = {};
  auto headers = header_list(request);

  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  // Lives here rather than in set_method because libcurl holds its address for the whole transfer.
  PartReader reader;
  set_method(h, request, reader);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  set_transport(h, options_, request);
  set_limits(h, options_, request, ex);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &ex);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &ex);

  CURLcode code = curl_easy_perform(h);
  long status = 0;
  // Read while the handle is still ours; once given back, another thread may be using it.
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  // Drop every pointer into this call's stack before the handle is pooled.
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_reset(h);
  pool_->give_back(h);

  if (ex.too_large || code == CURLE_FILESIZE_EXCEEDED) {
    if (request.too_large_error) return std::unexpected(*request.too_large_error);
    return std::unexpected(ApiError::network(too_large_text(ex.limit)));
  }
  if (ex.idle) {
    // Whole seconds by integer division: 30000 ms reads "30 s" and 1500 ms reads "1 s".
    return std::unexpected(
        ApiError::network("nenhum dado trafegou por " + std::to_string(options_.idle_timeout.count() / 1000) + " s"));
  }
  if (code != CURLE_OK) {
    // The buffer was zeroed beforehand, so a non-zero first byte means libcurl wrote a specific
    // message; otherwise its general text for the code is used.
    const std::string_view text = error_text[0] != '\0' ? error_text : curl_easy_strerror(code);
    return std::unexpected(ApiError::network(transfer_failure_text(code, text)));
  }
  ex.response.status = static_cast<std::uint16_t>(status);
  // The response is a member of ex and cannot be copied, so it has to be moved out explicitly.
  return std::move(ex.response);
}

}  // namespace tessary::api
