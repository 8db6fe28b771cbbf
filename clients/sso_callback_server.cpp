/*
 * Waits on a loopback port for the browser to bring back an SSO login and turns that into one
 * outcome: a code or an error. SsoListener::bind opens the port, and wait runs the io_context on
 * the calling thread, where each Connection reads one request, has decide_sso_callback judge it
 * and writes the answer. Connections, accept loop, cancel check and time-out share one WaitShared,
 * and the first outcome stored there ends the wait. Handlers run on that one thread, so WaitShared
 * has no lock; a time-out from another thread is posted over. The acceptor is closed when wait
 * returns, so a listener serves one login.
 */
#include "clients/sso_callback_server.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/buffer.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>

#include "crypto/secure_buffer.h"
#include "crypto/unicode.h"
#include "store/system_text.h"

namespace tessary::clients {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// Socket failures are errno values under Boost's system category.
std::string listener_failure_text(const beast::error_code& ec) {
  // Numbers from other categories, such as Asio's own errors, are not errno values; looking them
  // up as errno would give an unrelated text.
  const bool errno_value =
      ec.category() == boost::system::system_category() || ec.category() == boost::system::generic_category();
  return errno_value ? store::errno_text(ec.value()) : ec.message();
}

// Bytes allowed for the request line and headers together.
constexpr std::size_t kHeadLimit = 8192;
// Bytes allowed for a POST body, held against the announced length and enforced by the parser
// while reading.
constexpr std::size_t kBodyLimit = 16384;
// Counted in characters, not bytes, so the kept text can take up to 1,200 bytes of UTF-8.
constexpr std::size_t kProviderTextLimit = 300;

constexpr std::string_view kSuccessHeading = "Pronto!";
constexpr std::string_view kSuccessText = "Pode fechar esta janela e voltar ao Tessary.";
constexpr std::string_view kFailureHeading = "Não foi possível entrar";
constexpr std::string_view kFailureText = "Pode fechar esta janela e voltar ao Tessary para tentar de novo.";
constexpr std::string_view kAddressHeading = "Retorno recusado";
constexpr std::string_view kAddressText =
    "O servidor devolveu o login pelo endereço da página, o que o Tessary não aceita. Pode fechar esta janela; "
    "peça ao administrador para atualizar o servidor.";

// -1 marks a character that is no hex digit; decode_form_component tests for it before using the
// value.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Makes any bytes valid UTF-8. A byte that starts no valid sequence becomes U+FFFD and the scan
// moves on by one byte, so a good character right after it is still kept: 61 FF 62 gives "a",
// U+FFFD, "b".
std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t len = crypto::utf8_sequence_length(bytes.substr(i));
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(bytes.substr(i, len));
      i += len;
    }
  }
  return out;
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The pointer leads into `form` and is good only while that vector lives. Null means the field is
// absent; a field without a value gives an empty string instead.
const std::string* find_field(const std::vector<std::pair<std::string, std::string>>& form, std::string_view name) {
  for (const auto& [key, value] : form) {
    if (key == name) return &value;
  }
  return nullptr;
}

// The query split as a form would be, without refusing repeats.
std::vector<std::pair<std::string, std::string>> query_pairs(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> pairs;
  // "a=1&&b" gives ("a", "1") and ("b", ""): empty pieces are skipped and a missing "=" means an
  // empty value. Only the first "=" splits, so "a=b=c" has the value "b=c". Splitting comes before
  // decoding, so an escaped "&" or "=" stays part of its text.
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view piece = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    if (piece.empty()) continue;
    const std::size_t eq = piece.find('=');
    pairs.emplace_back(decode_form_component(piece.substr(0, eq)),
                       eq == std::string_view::npos ? std::string() : decode_form_component(piece.substr(eq + 1)));
  }
  return pairs;
}

// An answer without a page or an outcome: the browser gets the bare status and the login goes on
// waiting.
CallbackDecision plain(std::string status) { return CallbackDecision{std::move(status), {}, std::nullopt}; }

std::string response_text(const CallbackDecision& decision) {
  std::string out = "HTTP/1.1 " + decision.status + "\r\n";
  out += "Content-Type: text/html; charset=utf-8\r\n";
  // The length in bytes, as HTTP counts it; the pages hold accented letters that take two bytes
  // each.
  out += "Content-Length: " + std::to_string(decision.body.size()) + "\r\n";
  out += "Cache-Control: no-store\r\n";
  out += "Pragma: no-cache\r\n";
  out += "Referrer-Policy: no-referrer\r\n";
  out += "X-Content-Type-Options: nosniff\r\n";
  // The page carries its look in a style attribute, which needs the inline style permission;
  // scripts, images and other loads stay blocked.
  out +=
      "Content-Security-Policy: default-src 'none'; style-src 'unsafe-inline'; form-action 'none'; "
      "frame-ancestors 'none'\r\n";
  out += "Connection: close\r\n\r\n";
  out += decision.body;
  return out;
}

// Shared by the wait and every connection of one login.
struct WaitShared {
  // Written once: each place that sets it first checks that it is still empty.
  std::optional<SsoOutcome> outcome;
  // Turned off when the wait ends, so a connection finishing later stores nothing.
  bool listening = true;
  // Connection objects alive now, held against max_connections when a new socket arrives.
  std::size_t active = 0;
};

// One browser connection: one request, one answer.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(tcp::socket socket, std::shared_ptr<WaitShared> shared, std::string state, std::string host,
             std::chrono::steady_clock::duration limit)
      : stream_(std::move(socket)),
        shared_(std::move(shared)),
        state_(std::move(state)),
        host_(std::move(host)),
        limit_(limit) {
    // The count follows the object's lifetime, so each way a connection can end gives its place
    // back. Holding WaitShared by shared_ptr lets the destructor count down even after wait has
    // returned.
    ++shared_->active;
  }
  ~Connection() { --shared_->active; }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The object must already be owned by a shared_ptr, because shared_from_this needs one. From
  // here on, the pending handler's `self` is what keeps the connection alive.
  void start() {
    // Set once and not renewed, so the same limit spans reading the head, reading the body and
    // writing the answer. A browser that trickles bytes cannot stretch it.
    stream_.expires_after(limit_);
    parser_.header_limit(static_cast<std::uint32_t>(kHeadLimit));
    parser_.body_limit(kBodyLimit);
    // Reads the head alone first, so that method and announced length are judged before any body
    // is waited for.
    http::async_read_header(stream_, buffer_, parser_,
                            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_head(ec); });
  }

 private:
  void on_head(beast::error_code ec) {
    // After a time-out the stream is already closed, so there is nobody left to answer.
    if (ec == beast::error::timeout) return close();
    if (ec == http::error::header_limit) return respond(plain("431 Request Header Fields Too Large"));
    if (ec == http::error::body_limit) return respond(plain("413 Content Too Large"));
    if (ec) return respond(plain("400 Bad Request"));
    // Other methods go on without their body being read; decide_sso_callback needs just the
    // address to answer them.
    if (parser_.get().method_string() != "POST") return decide();
    // The body has to announce its length up front; a chunked one does not.
    if (parser_.chunked() || !parser_.content_length()) return respond(plain("411 Length Required"));
    if (*parser_.content_length() > kBodyLimit) return respond(plain("413 Content Too Large"));
    http::async_read(stream_, buffer_, parser_,
                     [self = shared_from_this()](beast::error_code error, std::size_t) { self->on_body(error); });
  }

  void on_body(beast::error_code ec) {
    if (ec == beast::error::timeout) return close();
    if (ec == http::error::body_limit) return respond(plain("413 Content Too Large"));
    // More bytes than the length announced are not a request this listener takes.
    if (ec || buffer_.size() != 0) return respond(plain("400 Bad Request"));
    decide();
  }

  void decide() {
    const auto& message = parser_.get();
    CallbackRequest request;
    request.method = std::string(message.method_string());
    const std::string_view target(message.target().data(), message.target().size());
    const std::size_t mark = target.find('?');
    // Split at the first "?": "/x?a=1" gives path "/x" and query "a=1". Without a "?" the whole
    // target is the path.
    request.path = std::string(target.substr(0, mark));
    if (mark != std::string_view::npos) request.query = std::string(target.substr(mark + 1));
    if (auto host = message.find(http::field::host); host != message.end()) {
      request.host = std::string(host->value());
    }
    // The last content type counts.
    for (const auto& field : message) {
      // Lower-cased here because is_form_content_type compares with a lower-case name.
      if (field.name() == http::field::content_type) request.content_type = lower_ascii(field.value());
    }
    request.body = message.body();
    respond(decide_sso_callback(request, state_, host_));
  }

  void respond(CallbackDecision decision) {
    // Kept in a member because async_write only borrows the buffer; a local string would be gone
    // before the write ends.
    answer_ = response_text(decision);
    outcome_ = std::move(decision.outcome);
    // The write's own error is ignored: the outcome counts even when the browser has left without
    // taking its page.
    asio::async_write(stream_, asio::buffer(answer_), [self = shared_from_this()](beast::error_code, std::size_t) {
      beast::error_code ignored;
      // Ends the sending side first, so the browser sees a finished answer before the socket is
      // closed.
      self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
      // The browser has its page before the wait learns the outcome.
      if (self->outcome_ && self->shared_->listening && !self->shared_->outcome) {
        self->shared_->outcome = std::move(*self->outcome_);
      }
      self->close();
    });
  }

  void close() {
    beast::error_code ignored;
    stream_.socket().close(ignored);
  }

  beast::tcp_stream stream_;
  // Shared by both reads: the head read may already have pulled in the start of the body, which
  // the body read continues from.
  beast::flat_buffer buffer_;
  http::request_parser<http::string_body> parser_;
  std::shared_ptr<WaitShared> shared_;
  std::string state_;
  std::string host_;
  std::chrono::steady_clock::duration limit_;
  std::string answer_;
  // Held back from WaitShared until the write is over, since storing it there ends the run and
  // would cut the answer short.
  std::optional<SsoOutcome> outcome_;
};

}  // namespace

// `text` is shown just for Provider and Listener; the other kinds have fixed sentences.
std::string SsoError::message() const {
  switch (kind) {
    case Kind::Timeout: return "o login pelo SSO não terminou a tempo — tente de novo";
    case Kind::Provider: return "o provedor de identidade recusou o login: " + text;
    case Kind::StateMismatch: return "resposta do SSO não confere com este pedido — tente de novo";
    case Kind::CodeInAddress:
      return "o servidor devolveu o login pelo endereço (URL), o que o app não aceita por segurança — atualize o "
             "servidor do Tessary e tente de novo";
    case Kind::Listener: return "não foi possível esperar o retorno do navegador: " + text;
    case Kind::Cancelled: return "o login pelo SSO foi interrompido";
    case Kind::BadAddress: return "Endereço de SSO inválido";
  }
  return {};
}

// "a%20b+c%zz" gives "a b c%zz": an escape without two hex digits stays as it was written.
std::string decode_form_component(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      bytes += ' ';
    } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      // "%4A" is 4 * 16 + 10 = 74, the letter "J".
      bytes += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      bytes += c;
    }
  }
  // Checked after all escapes are undone, because one character can span several: "%C3%A9" is a
  // single "é".
  return lossy_utf8(bytes);
}

// Names are compared after decoding, so "a=1&%61=2" is refused as a repeat. With repeats gone,
// find_field cannot pick one of two rival values. Empty text gives an empty list, not a refusal.
std::optional<std::vector<std::pair<std::string, std::string>>> parse_form(std::string_view text) {
  auto pairs = query_pairs(text);
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (pairs[i].first == pairs[j].first) return std::nullopt;
    }
  }
  return pairs;
}

// The value must already be lower-case. Parameters are ignored, so a trailing "; charset=utf-8" is
// accepted.
bool is_form_content_type(std::string_view value) {
  return crypto::trim_white_space(value.substr(0, value.find(';'))) == "application/x-www-form-urlencoded";
}

// Prepares text from the identity provider for an error message. Control characters are dropped
// without counting towards the limit, and the trim comes after the cut, so the result may be
// shorter than the limit.
std::string clean_provider_text(std::string_view text) {
  std::string kept;
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size() && count < kProviderTextLimit;) {
    // An invalid byte reports length 0; at least one byte is taken so that the loop moves on.
    const std::size_t len = std::max<std::size_t>(1, crypto::utf8_sequence_length(text.substr(i)));
    const auto lead = static_cast<unsigned char>(text[i]);
    bool control = lead < 0x20 || lead == 0x7F;
    // U+0080 to U+009F are C2 80 to C2 9F.
    if (len == 2 && lead == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F) control = true;
    if (!control) {
      kept.append(text.substr(i, len));
      ++count;
    }
    i += len;
  }
  return std::string(crypto::trim_white_space(kept));
}

// Both texts go into the HTML as they are, so pass fixed texts; the provider's reason travels in
// the outcome and not in the page.
std::string callback_page(std::string_view heading, std::string_view paragraph) {
  std::string page =
      "<!doctype html><html lang=pt-BR><meta charset=utf-8><title>Tessary</title><body "
      "style=\"font-family:Segoe UI,system-ui,sans-serif;padding:48px;text-align:center\"><h2>";
  page += heading;
  page += "</h2><p>";
  page += paragraph;
  page += "</p></body></html>";
  return page;
}

// Judges one request without touching sockets. An outcome is set only once the request has shown
// the expected state; every earlier refusal leaves the login waiting.
CallbackDecision decide_sso_callback(const CallbackRequest& request, std::string_view expected_state,
                                     std::string_view expected_host) {
  // A page elsewhere that reaches this port through a rebound name sends its
  // own host: it gets nothing from here.
  if (!request.host || *request.host != expected_host) return plain("400 Bad Request");
  if (request.path != kSsoCallbackPath) return plain("404 Not Found");

  const auto query = query_pairs(request.query);
  const auto login_field = [](const auto& pair) {
    return pair.first == "code" || pair.first == "state" || pair.first == "error" || pair.first == "error_description";
  };
  // Looked at before the method, so a browser redirected here by GET with the login in its address
  // gets the explaining page and not a bare 405.
  if (std::ranges::any_of(query, login_field)) {
    CallbackDecision decision{"400 Bad Request", callback_page(kAddressHeading, kAddressText), std::nullopt};
    // Only this login's own answer ends it; a guessed link does not.
    const std::string* state = find_field(query, "state");
    if (state && crypto::constant_time_equal(*state, expected_state)) {
      decision.outcome = std::unexpected(SsoError{SsoError::Kind::CodeInAddress, {}});
    }
    return decision;
  }
  if (request.method != "POST") return plain("405 Method Not Allowed");
  // The form belongs in the body; a POST with any other query is refused as well.
  if (!request.query.empty()) return plain("400 Bad Request");
  if (!request.content_type || !is_form_content_type(*request.content_type)) {
    return plain("415 Unsupported Media Type");
  }
  // Tests the raw bytes; broken UTF-8 hidden in escapes is replaced later, when decoding.
  if (!crypto::is_valid_utf8(request.body)) return plain("400 Bad Request");
  const auto form = parse_form(crypto::trim_white_space(request.body));
  if (!form) return plain("400 Bad Request");

  const std::string* state = find_field(*form, "state");
  if (!state || !crypto::constant_time_equal(*state, expected_state)) {
    // Not this login's callback (another tab, a forged post): the login
    // goes on waiting for its own.
    return CallbackDecision{"400 Bad Request", callback_page(kFailureHeading, kFailureText), std::nullopt};
  }
  // The state matched, so each return from here on carries an outcome and ends the login.
  const std::string failure_page = callback_page(kFailureHeading, kFailureText);
  // Looked at before the code, so an answer holding both counts as a refusal. An empty "error" is
  // treated as absent.
  if (const std::string* error = find_field(*form, "error"); error && !error->empty()) {
    std::string reason;
    if (const std::string* description = find_field(*form, "error_description")) {
      reason = clean_provider_text(*description);
    }
    // Also reached when the description held nothing but control characters or white space.
    if (reason.empty()) reason = clean_provider_text(*error);
    return CallbackDecision{"200 OK", failure_page, std::unexpected(SsoError{SsoError::Kind::Provider, reason})};
  }
  if (const std::string* code = find_field(*form, "code"); code && !code->empty()) {
    return CallbackDecision{"200 OK", callback_page(kSuccessHeading, kSuccessText), SsoOutcome(*code)};
  }
  return CallbackDecision{"200 OK", failure_page,
                          std::unexpected(SsoError{SsoError::Kind::Provider, "resposta sem código"})};
}

// The acceptor refers to `io`, so it is declared after it and destroyed before it.
struct SsoListener::Impl {
  asio::io_context io{1};
  tcp::acceptor acceptor{io};
  std::uint16_t port = 0;
};

// A moved-from listener has no Impl left; port and wait must not be called on it.
SsoListener::SsoListener(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SsoListener::SsoListener(SsoListener&&) noexcept = default;
SsoListener& SsoListener::operator=(SsoListener&&) noexcept = default;
SsoListener::~SsoListener() = default;

std::uint16_t SsoListener::port() const { return impl_->port; }

std::expected<SsoListener, SsoError> SsoListener::bind() {
  auto impl = std::make_unique<Impl>();
  const auto failed = [](const beast::error_code& ec) {
    return std::unexpected(SsoError{SsoError::Kind::Listener, listener_failure_text(ec)});
  };
  beast::error_code ec;
  // Loopback only: nothing on the network can reach the callback.
  const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), 0);
  if (impl->acceptor.open(endpoint.protocol(), ec); ec) return failed(ec);
  if (impl->acceptor.bind(endpoint, ec); ec) return failed(ec);
  // Listening starts here and not in wait, so a browser that connects in between is queued by the
  // system.
  if (impl->acceptor.listen(asio::socket_base::max_listen_connections, ec); ec) return failed(ec);
  const auto local = impl->acceptor.local_endpoint(ec);
  if (ec) return failed(ec);
  impl->port = local.port();
  return SsoListener(std::move(impl));
}

namespace {

// The time-out as the wait's clock reports it, from whatever thread moves
// that clock: posted into the wait's io_context while the wait runs, dropped
// once it has returned.
class TimeoutSignal {
 public:
  TimeoutSignal(asio::io_context& io, std::shared_ptr<WaitShared> shared) : io_(&io), shared_(std::move(shared)) {}
  // May run on any thread. It posts instead of writing the outcome itself, because WaitShared
  // belongs to the thread running the io_context; the post also wakes a run_one that is blocked.
  void fire() {
    std::scoped_lock lock(mutex_);
    if (io_ == nullptr) return;
    asio::post(*io_, [shared = shared_] {
      if (!shared->outcome) shared->outcome = std::unexpected(SsoError{SsoError::Kind::Timeout, {}});
    });
  }
  // Waits for a fire in progress to finish. Once it returns, no later fire touches the io_context,
  // which may then be destroyed while the clock still holds its callback.
  void close() {
    std::scoped_lock lock(mutex_);
    io_ = nullptr;
  }

 private:
  std::mutex mutex_;
  asio::io_context* io_;
  std::shared_ptr<WaitShared> shared_;
};

}  // namespace

SsoOutcome SsoListener::wait(std::string expected_state, const SsoWaitOptions& options) {
  auto shared = std::make_shared<WaitShared>();
  const std::string host = "127.0.0.1:" + std::to_string(impl_->port);
  const auto deadline = options.now() + options.timeout;
  asio::io_context& io = impl_->io;
  io.restart();
  // Handlers wait for connections, the time-out or a cancel check: nothing
  // ends the run but an outcome.
  auto work = asio::make_work_guard(io);

  // Runs only inside this call: the io_context is never run afterwards, so
  // pending handlers are destroyed with it, not invoked.
  std::function<void()> accept_next;
  accept_next = [&] {
    impl_->acceptor.async_accept([&](beast::error_code ec, tcp::socket socket) {
      if (ec) {
        // An aborted accept means the acceptor was closed, which is no failure; any other error
        // ends the login, since no callback could arrive any more.
        if (ec != asio::error::operation_aborted && !shared->outcome) {
          shared->outcome = std::unexpected(SsoError{SsoError::Kind::Listener, listener_failure_text(ec)});
        }
        return;
      }
      // Too many open connections cost the newcomer its socket, not the login: accepting goes on
      // below.
      if (shared->active >= options.max_connections) {
        beast::error_code ignored;
        socket.close(ignored);
      } else {
        std::make_shared<Connection>(std::move(socket), shared, expected_state, host, options.read_limit)->start();
      }
      if (!shared->outcome) accept_next();
    });
  };

  asio::steady_timer cancel_timer(io);
  std::function<void()> check_cancel;
  // Asks once right away and then again after each cancel_check interval, so a cancellation is
  // noticed at most about one interval late.
  check_cancel = [&] {
    if (shared->outcome) return;
    if (options.cancelled()) {
      shared->outcome = std::unexpected(SsoError{SsoError::Kind::Cancelled, {}});
      return;
    }
    cancel_timer.expires_after(options.cancel_check);
    cancel_timer.async_wait([&](beast::error_code ec) {
      if (!ec) check_cancel();
    });
  };
  if (options.cancelled) check_cancel();

  // The time-out waits on the timer of the clock it is measured on.
  const auto timeout = std::make_shared<TimeoutSignal>(io, shared);
  asio::steady_timer deadline_timer(io);
  // wake_at may be unset or may return false; the steady timer then takes over with the time that
  // is left.
  if (!options.wake_at || !options.wake_at(deadline, [timeout] { timeout->fire(); })) {
    deadline_timer.expires_after(deadline - options.now());
    deadline_timer.async_wait([timeout](beast::error_code ec) {
      if (!ec) timeout->fire();
    });
  }

  // Skipped when the first cancel check has already ended the login, so no connection is taken.
  if (!shared->outcome) accept_next();
  while (!shared->outcome) io.run_one();
  // Comes before the return because the callback given to wake_at can outlive this call and the
  // listener.
  timeout->close();
  shared->listening = false;
  beast::error_code ignored;
  impl_->acceptor.close(ignored);
  // The loop above ends only with an outcome stored, so there is one to take.
  return std::move(*shared->outcome);
}

}  // namespace tessary::clients
