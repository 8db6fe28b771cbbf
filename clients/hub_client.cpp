/*
 * Opens one WebSocket to a notification hub, sends the ticket as a bearer header and passes
 * decoded notices to the caller until the connection ends. run_hub checks its input and picks a
 * plain or TLS stream; run_link then drives an Opening and, once that succeeds, a Link, on an
 * io_context run by the calling thread. Socket work stays on that thread. HubStop may be signalled
 * from another thread and reaches the connection by posting to the io_context. A close by either
 * side or a stop gives success, and a failure gives a text.
 */
#include "clients/hub_client.h"

#include <deque>
#include <memory>
#include <optional>
#include <utility>

#include <openssl/ssl.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/url/parse.hpp>

#include "crypto/secret_text.h"

namespace tessary::clients {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using Outcome = std::expected<void, std::string>;
using SteadyClock = std::chrono::steady_clock;

// --- stop signal --------------------------------------------------------------

class HubStopHook {
 public:
  // Installs what stop() does to a running connection; false when already stopped.
  static bool attach(HubStop& stop, std::function<void()> waker) {
    // The flag is read and the waker installed under the mutex that stop() takes. A stop()
    // therefore either came first and is reported as false, or comes later and finds the waker;
    // none is lost in between.
    std::scoped_lock lock(stop.mutex_);
    if (stop.stopped_) return false;
    stop.waker_ = std::move(waker);
    return true;
  }
  static void detach(HubStop& stop) {
    // Waits for a stop() that is still calling the waker. Once this returns, the waker can no
    // longer run, so the locals of run_link that it refers to may go away.
    std::scoped_lock lock(stop.mutex_);
    stop.waker_ = nullptr;
  }
};

// Takes effect once; further calls return early, and nothing here sets the flag back. The waker
// runs with the mutex held, so it should be brief and must not call back into this object. The one
// from run_link only posts work.
void HubStop::stop() {
  std::scoped_lock lock(mutex_);
  if (stopped_) return;
  stopped_ = true;
  if (waker_) waker_();
  changed_.notify_all();
}

bool HubStop::stopped() const {
  std::scoped_lock lock(mutex_);
  return stopped_;
}

bool HubStop::wait_for(std::chrono::milliseconds delay) {
  std::unique_lock lock(mutex_);
  // True means the whole delay passed without a stop, false that a stop was signalled. With a
  // delay of 5 s and a stop after 1.2 s, it returns false at 1.2 s; if already stopped, it returns
  // false at once.
  return !changed_.wait_for(lock, delay, [this] { return stopped_; });
}

namespace {

// --- address and ticket ---------------------------------------------------------

struct HubAddress {
  std::string scheme;
  bool tls = false;
  std::string host;       // to resolve, without brackets
  std::string authority;  // the Host header: host and port as written
  // Stays empty for a scheme other than ws and wss, which is how run_hub recognises one it has to
  // refuse.
  std::string port;
  std::string target;  // path and query
};

// Splits the address into what each step needs. Without an explicit port, wss gives 443 and ws
// gives 80. An empty path becomes "/", and path /n with query x=1 becomes "/n?x=1". A fragment is
// not carried over.
std::expected<HubAddress, std::string> parse_address(std::string_view text) {
  auto parsed = boost::urls::parse_uri(text);
  if (!parsed || !parsed->has_authority() || parsed->encoded_host().empty()) {
    return std::unexpected(std::string("endereço do hub inválido"));
  }
  HubAddress address;
  address.host = parsed->host_address();
  address.authority = parsed->encoded_host_and_port();
  address.scheme = parsed->scheme();
  std::string default_port;
  if (address.scheme == "wss") {
    address.tls = true;
    default_port = "443";
  } else if (address.scheme == "ws") {
    default_port = "80";
  } else {
    return address;  // refused after the ticket check, as connecting would
  }
  address.port = parsed->has_port() ? std::string(parsed->port()) : default_port;
  address.target = parsed->encoded_path().empty() ? "/" : std::string(parsed->encoded_path());
  if (parsed->has_query()) address.target += "?" + std::string(parsed->encoded_query());
  return address;
}

bool valid_header_value(std::string_view value) {
  // Refuses control characters other than tab, so a line break in the value cannot end the header
  // early. The bytes are read as unsigned: as signed char, those from 0x80 up could be negative
  // and would fail the test against 0x20.
  for (const unsigned char c : value) {
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  }
  return true;
}

std::string client_error(std::string_view what, const beast::error_code& ec) {
  return std::string(what) + ": " + ec.message();
}

// --- one connection ----------------------------------------------------------------

template <class Ws>
class Link : public std::enable_shared_from_this<Link<Ws>> {
 public:
  // Keeps references to the stream and both handlers, which must outlive the link; the timings are
  // copied. Both timers use the stream's executor, so their handlers run on the same io thread as
  // reads and writes.
  Link(Ws& ws, const HubNoticeHandler& on_notice, const HubStillCurrent& still_current, const HubTimings& timings,
       HubStop* stop)
      : ws_(ws),
        on_notice_(on_notice),
        still_current_(still_current),
        timings_(timings),
        stop_(stop),
        tick_(ws.get_executor()),
        close_timer_(ws.get_executor()) {}

  // Handshake text, first tick due now, then the read and tick loops.
  void start() {
    // The silence limit counts from here, so a hub that never sends anything is also noticed.
    last_received_ = SteadyClock::now();
    // Pings and pongs count as received too; reset in finish().
    ws_.control_callback([this](websocket::frame_type, beast::string_view) { last_received_ = SteadyClock::now(); });
    ws_.text(true);
    // Queued before the tick is armed, so the handshake text goes out ahead of the first
    // keep-alive.
    send(std::string(kHubHandshake));
    next_tick_ = SteadyClock::now();
    arm_tick();
    read_next();
  }

  // Sends a close frame and ends with success; from the io thread only.
  void close() {
    if (done_ || closing_) return;
    closing_ = true;
    tick_.cancel();
    // The close frame takes its place behind messages already queued. If a write is under way, its
    // completion handler gets to the frame later; otherwise writing starts now.
    outbox_.emplace_back(std::nullopt);
    if (!writing_) write_next();
  }

  [[nodiscard]] Outcome outcome() const { return outcome_.value_or(Outcome{}); }

 private:
  // The first result is kept and later calls do nothing. Closing the socket makes pending
  // operations complete with errors; their handlers see done_ and return, which lets the
  // io_context run out of work.
  void finish(Outcome outcome) {
    if (done_) return;
    done_ = true;
    outcome_ = std::move(outcome);
    // The callback holds a bare this, while the stream outlives the link, so it must not stay
    // installed.
    ws_.control_callback();
    tick_.cancel();
    close_timer_.cancel();
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws_).socket().close(ignored);
  }

  void read_next() {
    // The handler owns a reference to the link, which keeps it alive while the read is pending. At
    // most one read is pending, as on_read starts the next.
    ws_.async_read(buffer_,
                   [self = this->shared_from_this()](const beast::error_code& ec, std::size_t) { self->on_read(ec); });
  }

  void on_read(const beast::error_code& ec) {
    if (done_) return;
    last_received_ = SteadyClock::now();
    // A close by the hub is an ordinary end and gives success.
    if (ec == websocket::error::closed) return finish({});
    if (ec) {
      if (closing_) return;  // the close in progress ends it
      return finish(std::unexpected(client_error("erro ao ler do hub", ec)));
    }
    if (ws_.got_text()) {
      // The text is copied out before the buffer is emptied for the next message. One message may
      // hold several notices, handled in order.
      const std::string text = beast::buffers_to_string(buffer_.data());
      buffer_.consume(buffer_.size());
      for (const HubNotice notice : parse_hub_message(text)) {
        // Checked before each notice, so after a stop the remaining notices of the message are
        // dropped. A handler that returns false ends the connection as well.
        if (closing_ || (stop_ != nullptr && stop_->stopped()) || !on_notice_(notice)) {
          close();
          break;
        }
      }
    } else {
      // Binary messages are discarded unread, though they have already counted as a sign of life.
      buffer_.consume(buffer_.size());
    }
    if (!closing_) read_next();
  }

  void arm_tick() {
    // A missed tick fires late rather than being dropped.
    tick_.expires_at(next_tick_);
    tick_.async_wait([self = this->shared_from_this()](const beast::error_code& ec) {
      if (ec || self->done_ || self->closing_) return;
      // Counted from the time the tick was due, not from now, so delays do not add up. With a 15 s
      // interval, a tick due at 15 s that runs at 15.2 s is still followed by one due at 30 s.
      self->next_tick_ += self->timings_.keep_alive;
      self->on_tick();
    });
  }

  void on_tick() {
    // Checked once per tick, so a connection that is no longer current may stay open for up to
    // about one keep-alive interval.
    if ((stop_ != nullptr && stop_->stopped()) || !still_current_()) return close();
    // Silence is noticed only on a tick. With a 15 s interval, a 40 s limit and the last data at 0
    // s, the ticks at 15 s and 30 s pass and the one at 45 s fails. It ends without a close frame,
    // as the hub is not answering.
    if (SteadyClock::now() - last_received_ > timings_.silence) {
      return finish(std::unexpected(std::string("o hub de notificações parou de responder")));
    }
    send(std::string(kHubKeepAlive));
    arm_tick();
  }

  // One message goes out at a time; nullopt is the close frame.
  void send(std::string text) {
    outbox_.emplace_back(std::move(text));
    if (!writing_) write_next();
  }

  void write_next() {
    // With nothing left to send, the flag is cleared so that the next send() starts writing again.
    if (done_ || outbox_.empty()) {
      writing_ = false;
      return;
    }
    writing_ = true;
    auto self = this->shared_from_this();
    if (!outbox_.front()) {
      // Whatever was queued behind the close frame is dropped. writing_ stays true from here on,
      // so a later send() cannot start a write after the close.
      outbox_.clear();
      // The peer may never answer the close: the socket is shut after a while.
      close_timer_.expires_after(timings_.close);
      close_timer_.async_wait([self](const beast::error_code& ec) {
        // Cancelling the timer in finish() also calls this handler, with an error set; only a real
        // expiry ends the link.
        if (!ec) self->finish({});
      });
      // A close started on this side gives success even if the closing exchange itself fails.
      ws_.async_close(websocket::close_reason{}, [self](const beast::error_code&) { self->finish({}); });
      return;
    }
    // async_write does not copy the bytes, so the text is held in a member until the write
    // completes.
    current_ = std::move(*outbox_.front());
    outbox_.pop_front();
    ws_.async_write(asio::buffer(current_), [self](const beast::error_code& ec, std::size_t) {
      if (self->done_) return;
      if (ec) {
        if (self->closing_) return;
        return self->finish(std::unexpected(client_error("erro ao enviar ao hub", ec)));
      }
      self->write_next();
    });
  }

  Ws& ws_;
  const HubNoticeHandler& on_notice_;
  const HubStillCurrent& still_current_;
  const HubTimings timings_;
  HubStop* stop_;
  asio::steady_timer tick_;
  asio::steady_timer close_timer_;
  SteadyClock::time_point next_tick_;
  SteadyClock::time_point last_received_;
  beast::flat_buffer buffer_;
  std::deque<std::optional<std::string>> outbox_;
  std::string current_;
  // writing_ marks that one write is in flight. closing_ and done_ are only ever set, never
  // cleared: closing_ stops keep-alives and new reads, and done_ makes late handlers return
  // without acting.
  bool writing_ = false;
  bool closing_ = false;
  bool done_ = false;
  std::optional<Outcome> outcome_;
};

// --- opening ---------------------------------------------------------------------------

// Bounds each opening step: when it fires, the socket and the resolver are
// cancelled and the pending step fails with `what`.
class Watchdog {
 public:
  Watchdog(asio::io_context& ioc, tcp::socket& socket, tcp::resolver& resolver)
      : timer_(ioc), socket_(socket), resolver_(resolver) {}

  void arm(std::chrono::milliseconds limit, std::string what) {
    timer_.cancel();
    // An abort has to survive into the next step: it may arrive between two steps, and the check
    // of fired() after the new step must still see it.
    if (!stopped_) fired_.reset();
    timer_.expires_after(limit);
    timer_.async_wait([this, what = std::move(what)](const beast::error_code& ec) {
      if (ec || stopped_) return;
      fired_ = what;
      resolver_.cancel();
      beast::error_code ignored;
      // Closing the socket makes the pending connect or handshake complete with an error, which
      // resumes the coroutine.
      socket_.close(ignored);
    });
  }
  // Ends the watch on its own (stop signalled).
  void abort(std::string what) {
    stopped_ = true;
    fired_ = std::move(what);
    resolver_.cancel();
    beast::error_code ignored;
    socket_.close(ignored);
  }
  void disarm() { timer_.cancel(); }
  [[nodiscard]] const std::optional<std::string>& fired() const { return fired_; }

 private:
  asio::steady_timer timer_;
  tcp::socket& socket_;
  tcp::resolver& resolver_;
  std::optional<std::string> fired_;
  bool stopped_ = false;
};

// Marks a stop during opening apart from the error texts; run_link turns it into success. The
// leading control character keeps it from matching a message.
constexpr std::string_view kStopped = "\x01stopped";

template <class Ws>
struct Opening {
  Opening(asio::io_context& context, const HubAddress& where, std::string_view credential,
          const HubClientOptions& settings, Ws& stream)
      : address(where),
        ticket(credential),
        options(settings),
        ws(stream),
        resolver(context),
        watchdog(context, beast::get_lowest_layer(stream).socket(), resolver) {}

  const HubAddress& address;
  std::string_view ticket;
  const HubClientOptions& options;
  Ws& ws;
  tcp::resolver resolver;
  Watchdog watchdog;

  std::string failed(std::string_view what, const beast::error_code& ec) {
    // When the watchdog has cut a step short, the step's own error is just a consequence, so the
    // watchdog's text is given instead.
    if (watchdog.fired()) return *watchdog.fired();
    return client_error(what, ec);
  }

  // Gives none once the WebSocket is open, otherwise the text of the failure. Resolving and
  // connecting share one limit: with 10 s, a lookup that takes 4 s leaves 6 s to connect.
  asio::awaitable<std::optional<std::string>> run() {
    // Errors come back as values instead of exceptions, so each step can check its own together
    // with the watchdog.
    const auto token = asio::as_tuple(asio::use_awaitable);
    watchdog.arm(options.timings.connect, "tempo esgotado ao conectar ao hub de notificações");
    auto [resolve_error, endpoints] = co_await resolver.async_resolve(address.host, address.port, token);
    // A step may complete just as the watchdog fires, so its verdict counts even without an error
    // from the step. The later steps do the same.
    if (resolve_error || watchdog.fired()) co_return failed("endereço do hub não encontrado", resolve_error);
    auto [connect_error, endpoint] = co_await beast::get_lowest_layer(ws).async_connect(endpoints, token);
    if (connect_error || watchdog.fired()) co_return failed("falha ao conectar ao hub", connect_error);
    // The plain stream has no TLS layer, so this block must not even be compiled for it.
    if constexpr (!std::is_same_v<Ws, websocket::stream<beast::tcp_stream>>) {
      watchdog.arm(options.timings.handshake, "tempo esgotado no TLS do hub de notificações");
      auto [tls_error] = co_await ws.next_layer().async_handshake(ssl::stream_base::client, token);
      if (tls_error || watchdog.fired()) co_return failed("falha no TLS do hub", tls_error);
    }
    watchdog.arm(options.timings.handshake, "tempo esgotado na abertura do WebSocket do hub");
    // Must be set before the handshake, since it edits the upgrade request that the handshake
    // sends.
    ws.set_option(websocket::stream_base::decorator([this](websocket::request_type& request) {
      request.erase(http::field::user_agent);
      // The ticket is a credential: the header's text is built where it is wiped.
      crypto::SecretText authorization("Bearer ");
      authorization.append(ticket);
      request.set(http::field::authorization, authorization.view());
    }));
    websocket::response_type answer;
    auto [upgrade_error] = co_await ws.async_handshake(answer, address.authority, address.target, token);
    // Only cancels the timer; a text already recorded stays and is still seen by the checks below.
    watchdog.disarm();
    // The hub answered but did not upgrade, so the HTTP status is reported, such as 401, which
    // tells more than the general error.
    if (upgrade_error == websocket::error::upgrade_declined) {
      co_return "WebSocket do hub recusado: HTTP " + std::to_string(answer.result_int());
    }
    if (upgrade_error || watchdog.fired()) co_return failed("WebSocket do hub recusado", upgrade_error);
    co_return std::nullopt;
  }
};

template <class Ws>
Outcome run_link(asio::io_context& ioc, Ws& ws, const HubAddress& address, std::string_view ticket,
                 const HubNoticeHandler& on_notice, const HubStillCurrent& still_current,
                 const HubClientOptions& options, HubStop* stop) {
  // Locals from here on are used by the coroutine and by the waker through references. They stay
  // valid because run() returns and the waker is detached before this function ends.
  auto opening = std::make_unique<Opening<Ws>>(ioc, address, ticket, options, ws);
  std::shared_ptr<Link<Ws>> link;
  std::optional<std::string> open_error;
  bool opened = false;
  if (stop != nullptr && !HubStopHook::attach(*stop, [&ioc, &opened, &link, raw = opening.get()] {
        // stop() may be called on another thread, so the waker only posts. The decision between
        // aborting the opening and closing the link is then made on the io thread, where both are
        // used.
        asio::post(ioc, [&opened, &link, raw] {
          if (!opened) {
            raw->watchdog.abort(std::string(kStopped));
          } else if (link) {
            link->close();
          }
        });
      })) {
    return {};
  }
  asio::co_spawn(
      ioc,
      [&]() -> asio::awaitable<void> {
        open_error = co_await opening->run();
        opening->watchdog.disarm();  // a failed step must not leave its time-out pending
        opened = true;
        if (open_error) co_return;
        link = std::make_shared<Link<Ws>>(ws, on_notice, still_current, options.timings, stop);
        link->start();
        // Acts on a stop whose posted handler has not run yet. That handler may call close()
        // again, which is then ignored.
        if (stop != nullptr && stop->stopped()) link->close();
      },
      asio::detached);
  // Blocks until no operation or timer is pending, which is why each way out has to cancel its
  // timers.
  ioc.run();
  if (stop != nullptr) HubStopHook::detach(*stop);
  if (open_error) {
    if (*open_error == kStopped) return {};
    return std::unexpected(*open_error);
  }
  return link ? link->outcome() : Outcome{};
}

std::expected<ssl::context, std::string> tls_context(const HubClientOptions& options) {
  ssl::context context(ssl::context::tls_client);
  beast::error_code ec;
  context.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                          ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1,
                      ec);
  // A given file is loaded in place of the default verify paths, not in addition to them.
  if (options.ca_file.empty()) {
    context.set_default_verify_paths(ec);
  } else {
    context.load_verify_file(options.ca_file, ec);
  }
  if (ec) return std::unexpected(client_error("certificados do hub indisponíveis", ec));
  context.set_verify_mode(ssl::verify_peer, ec);
  return context;
}

}  // namespace

Outcome run_hub(std::string_view hub_url, std::string_view ticket, const HubNoticeHandler& on_notice,
                const HubStillCurrent& still_current, const HubClientOptions& options, HubStop* stop) {
  // Address, ticket and scheme are checked in this order, before any network activity.
  auto address = parse_address(hub_url);
  if (!address) return std::unexpected(address.error());
  if (!valid_header_value(ticket)) return std::unexpected(std::string("ticket do hub inválido"));
  if (address->port.empty()) return std::unexpected("esquema não suportado pelo hub: " + address->scheme);

  // Declared before the streams so that it is destroyed after them, as their sockets and timers
  // belong to it.
  asio::io_context ioc;
  if (!address->tls) {
    websocket::stream<beast::tcp_stream> ws(ioc);
    return run_link(ioc, ws, *address, ticket, on_notice, still_current, options, stop);
  }
  auto context = tls_context(options);
  if (!context) return std::unexpected(context.error());
  using TlsWs = websocket::stream<ssl::stream<beast::tcp_stream>>;
  TlsWs ws(ioc, *context);
  // The name is sent for the server to pick its certificate, and checked
  // against that certificate (an address literal against its IP entries).
  if (!SSL_set_tlsext_host_name(ws.next_layer().native_handle(), address->host.c_str())) {
    return std::unexpected(std::string("nome do hub inválido para TLS"));
  }
  // Has to be set before run_link, which performs the TLS handshake in which the certificate is
  // checked.
  ws.next_layer().set_verify_callback(ssl::host_name_verification(address->host));
  return run_link(ioc, ws, *address, ticket, on_notice, still_current, options, stop);
}

}  // namespace tessary::clients
