/*
 * Plays a browser and an identity server through a sign-in with a code and a PKCE challenge. The
 * opener records an address and starts a thread, which fetches the authorize page, turns its JSON
 * answer into a form and posts that to the redirect address. The script's authorize handler issues
 * a code bound to the challenge and the redirect address, and its token handler redeems the code
 * once when the verifier matches. Both classes guard their shared state with a mutex, since
 * requests and browser threads run beside the test.
 */
#include "tests/support/sso_browser.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include <openssl/evp.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/url/parse.hpp>

namespace tessary::test {
namespace {

// Gives -1 for a character that is not a hex digit, which lets the caller leave a broken escape
// alone.
int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%2B" becomes 2 * 16 + 11 = 43, a '+'. A '%' without two hex digits after it is kept as it
// stands, so "a%4" comes back unchanged.
std::string unescape(std::string_view text, bool plus_is_space) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (plus_is_space && text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string base64url(const std::uint8_t* data, std::size_t size) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (std::size_t i = 0; i < size; ++i) {
    // Fewer than 6 bits wait here between rounds; older bits shift out at the top and the mask
    // below hides the rest.
    buffer = (buffer << 8) | data[i];
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out += alphabet[(buffer >> bits) & 0x3F];
    }
  }
  // Leftover bits are filled up with zeros on the right, and no '=' is added. A 32-byte digest has
  // 256 bits: 42 full characters and 4 bits over, so 43 characters.
  if (bits > 0) out += alphabet[(buffer << (6 - bits)) & 0x3F];
  return out;
}

// The PKCE S256 transform: the challenge a client sends first must equal this of the verifier it
// shows later.
std::string s256(std::string_view verifier) {
  std::array<std::uint8_t, 32> digest{};
  unsigned int length = 0;
  EVP_Digest(verifier.data(), verifier.size(), digest.data(), &length, EVP_sha256(), nullptr);
  return base64url(digest.data(), length);
}

Reply json_error(unsigned status, std::string_view error) { return Reply::json(status, {{"error", error}}); }

}  // namespace

HttpExchange raw_http(std::uint16_t port, std::string_view request_bytes) {
  namespace asio = boost::asio;
  HttpExchange result;
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  boost::system::error_code ec;
  socket.connect({asio::ip::address_v4::loopback(), port}, ec);
  if (ec) return result;
  asio::write(socket, asio::buffer(request_bytes.data(), request_bytes.size()), ec);
  if (ec) return result;
  std::string answer;
  std::array<char, 4096> chunk{};
  // Reads until the peer closes or an error occurs, so the request has to ask for the connection
  // to be closed; on a kept-open connection this would go on waiting.
  for (;;) {
    const std::size_t n = socket.read_some(asio::buffer(chunk), ec);
    answer.append(chunk.data(), n);
    if (ec) break;
  }
  const std::size_t end = answer.find("\r\n\r\n");
  // Without a complete head the result goes back unfilled, with `answered` not set.
  if (!answer.starts_with("HTTP/1.1 ") || end == std::string::npos) return result;
  result.answered = true;
  result.head = answer.substr(0, end);
  result.body = answer.substr(end + 4);
  // "HTTP/1.1 " is 9 characters long, so the three digits of the status start at index 9.
  result.status = std::stoi(answer.substr(9, 3));
  return result;
}

HttpExchange loopback_request(std::uint16_t port, std::string_view method, std::string_view target,
                              std::string_view host, std::string_view body, std::string_view content_type) {
  std::string request = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\n";
  request += "Host: " + std::string(host) + "\r\n";
  if (method == "POST") {
    request += "Content-Type: " + std::string(content_type) + "\r\n";
    request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  }
  // `raw_http` takes the close as the end of the answer.
  request += "Connection: close\r\n\r\n";
  request += body;
  return raw_http(port, request);
}

// A missing parameter and an empty one look the same to the caller.
std::string AuthorizeQuery::param(const std::string& name) const {
  const auto found = params.find(name);
  return found == params.end() ? std::string() : found->second;
}

// Gives nothing for text that is not an absolute URI; missing parameters are no failure and stay
// empty.
std::optional<AuthorizeQuery> parse_authorize(std::string_view address) {
  auto url = boost::urls::parse_uri(address);
  if (!url) return std::nullopt;
  AuthorizeQuery query;
  query.base = std::string(url->scheme()) + "://" + std::string(url->encoded_host_and_port());
  query.path = std::string(url->encoded_path());
  // Split while still escaped, so a "%26" inside a value doesn't cut it in two.
  std::string_view rest = url->encoded_query();
  while (!rest.empty()) {
    const std::size_t amp = rest.find('&');
    const std::string_view piece = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view{} : rest.substr(amp + 1);
    const std::size_t eq = piece.find('=');
    // A '+' stays a '+' here, unlike in a form body. A name that comes twice keeps its last value.
    query.params[unescape(piece.substr(0, eq), false)] =
        eq == std::string_view::npos ? std::string() : unescape(piece.substr(eq + 1), false);
  }
  query.redirect_uri = query.param("redirect_uri");
  query.state = query.param("state");
  // The port is filled in only when the redirect address names one.
  if (auto redirect = boost::urls::parse_uri(query.redirect_uri); redirect && redirect->has_port()) {
    query.callback_port = redirect->port_number();
  }
  return query;
}

// Splits like the query parser but also reads '+' as a space, as form encoding has it.
std::map<std::string, std::string> decode_form(std::string_view body) {
  std::map<std::string, std::string> out;
  while (!body.empty()) {
    const std::size_t amp = body.find('&');
    const std::string_view piece = body.substr(0, amp);
    body = amp == std::string_view::npos ? std::string_view{} : body.substr(amp + 1);
    const std::size_t eq = piece.find('=');
    out[unescape(piece.substr(0, eq), true)] =
        eq == std::string_view::npos ? std::string() : unescape(piece.substr(eq + 1), true);
  }
  return out;
}

std::string form_escape(std::string_view text) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    // Made unsigned first: a negative char would give a negative index into the digits.
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' || b == '_' ||
        b == '.' || b == '~') {
      out += c;
    } else {
      // A space becomes "%20" and a '+' becomes "%2B", so "codigo+1/x" travels as
      // "codigo%2B1%2Fx".
      out += '%';
      out += digits[b >> 4];
      out += digits[b & 0x0F];
    }
  }
  return out;
}

// Both handlers capture this object, so it has to outlive the requests the server hands them.
SsoIdentityScript::SsoIdentityScript(AccountServer& server, nlohmann::json token_answer)
    : token_answer_(std::move(token_answer)) {
  server.on("GET", "/sso/authorize", [this](const RecordedRequest& request) {
    // The target has no scheme or host and the parser wants an absolute address, so a placeholder
    // host goes in front.
    auto query = parse_authorize("http://h" + request.target);
    if (!query) return json_error(400, "invalid_request");
    // The scope's space has to arrive as "%20", since the parser keeps a '+' as it is. 43 is the
    // length of a SHA-256 digest in unpadded base64url.
    if (query->param("response_type") != "code" || query->param("client_id") != "tessary-desktop" ||
        query->param("code_challenge_method") != "S256" || query->param("scope") != "api offline_access" ||
        query->param("code_challenge").size() != 43 || query->redirect_uri.empty()) {
      return json_error(400, "invalid_request");
    }
    std::scoped_lock lock(mutex_);
    // A refusal still answers 200, because the browser stops at another status and the error has
    // to reach the callback as form fields.
    if (refusal_) {
      return Reply::json(200, {{"error", refusal_->first},
                               {"error_description", refusal_->second},
                               {"state", query->state},
                               {"redirect_uri", query->redirect_uri}});
    }
    // The '+' and '/' show up escaping mistakes: a '+' sent bare is decoded as a space, and the
    // code is then not found at redemption.
    const std::string code = "codigo+" + std::to_string(++next_code_) + "/x";
    issued_[code] = Issued{query->param("code_challenge"), query->redirect_uri, false};
    return Reply::json(200, {{"code", code}, {"state", query->state}, {"redirect_uri", query->redirect_uri}});
  });
  server.on("POST", "/identity/connect/token", [this](const RecordedRequest& request) {
    const auto form = decode_form(request.body);
    const auto field = [&](const std::string& name) {
      const auto found = form.find(name);
      return found == form.end() ? std::string() : found->second;
    };
    if (field("grant_type") != "authorization_code") return json_error(400, "unsupported_grant_type");
    std::scoped_lock lock(mutex_);
    auto issued = issued_.find(field("code"));
    // The code must be known, unused, and come with the same redirect address and the matching
    // verifier. A failed try leaves it unused, so a correct request can still redeem it.
    if (issued == issued_.end() || issued->second.used || field("client_id") != "tessary-desktop" ||
        field("redirect_uri") != issued->second.redirect_uri ||
        s256(field("code_verifier")) != issued->second.challenge) {
      return json_error(400, "invalid_grant");
    }
    issued->second.used = true;
    ++redeemed_;
    return Reply::json(200, token_answer_);
  });
}

void SsoIdentityScript::set_token_answer(nlohmann::json answer) {
  std::scoped_lock lock(mutex_);
  token_answer_ = std::move(answer);
}

// Holds for the authorize requests that follow; codes issued earlier can still be redeemed.
void SsoIdentityScript::refuse(std::string error, std::string description) {
  std::scoped_lock lock(mutex_);
  refusal_ = {std::move(error), std::move(description)};
}

int SsoIdentityScript::codes_redeemed() const {
  std::scoped_lock lock(mutex_);
  return redeemed_;
}

// The threads use this object's members, so they have to finish first.
SsoBrowser::~SsoBrowser() { join(); }

// The returned function captures this object and must not be called once it is gone. It comes back
// without waiting for the sign-in, which leaves the caller free to serve the callback.
std::function<std::expected<void, std::string>(const std::string&)> SsoBrowser::opener() {
  return [this](const std::string& address) -> std::expected<void, std::string> {
    std::scoped_lock lock(mutex_);
    opened_.push_back(address);
    // A scripted failure comes after the address is recorded, so the test still sees what was to
    // be opened.
    if (failure_) return std::unexpected(*failure_);
    threads_.emplace_back([this, address] { run(address); });
    return {};
  };
}

void SsoBrowser::join() {
  std::vector<std::thread> threads;
  {
    std::scoped_lock lock(mutex_);
    // Moved out under the lock and joined without it: `run` takes the mutex to store its answer,
    // so joining with it held would deadlock. A second call finds no threads and returns.
    threads.swap(threads_);
  }
  for (auto& t : threads) t.join();
}

std::vector<std::string> SsoBrowser::opened() const {
  std::scoped_lock lock(mutex_);
  return opened_;
}

// Filled in at the end of a run, so a test calls `join` first to be sure of it.
HttpExchange SsoBrowser::callback_answer() const {
  std::scoped_lock lock(mutex_);
  return callback_;
}

void SsoBrowser::run(const std::string& address) {
  auto query = parse_authorize(address);
  if (!query) return;
  // Runs on the browser's thread before anything is requested, and also when the address is not
  // followed.
  if (before_) before_(*query);
  if (!follow_) return;
  // The authorize page of the double, then the form post it leads to.
  auto url = boost::urls::parse_uri(query->base);
  if (!url || !url->has_port()) return;
  // The query is passed on still escaped, so the server sees what the program under test wrote.
  const std::string target = std::string(query->path) + "?" + address.substr(address.find('?') + 1);
  const HttpExchange page = loopback_request(url->port_number(), "GET", target, url->encoded_host_and_port());
  if (page.status != 200) return;
  // Exceptions are off: broken JSON gives a discarded value, which the object check then turns
  // away.
  const auto answer = nlohmann::json::parse(page.body, nullptr, false);
  if (!answer.is_object()) return;
  std::string body;
  for (const auto& [key, value] : answer.items()) {
    // The redirect address says where to post and is not a field of the form.
    if (key == "redirect_uri") continue;
    if (!body.empty()) body += '&';
    body += form_escape(key) + "=" + form_escape(value.get<std::string>());
  }
  auto redirect = boost::urls::parse_uri(query->redirect_uri);
  if (!redirect) return;
  HttpExchange back = loopback_request(query->callback_port, "POST", std::string(redirect->encoded_path()),
                                       redirect->encoded_host_and_port(), body);
  // Locked after the exchange is over, so reading the state doesn't wait on the network.
  std::scoped_lock lock(mutex_);
  callback_ = std::move(back);
}

}  // namespace tessary::test
