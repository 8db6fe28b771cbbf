#include "tests/ui_host/host_server.h"

#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <vector>

#include <fmt/format.h>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "tests/support/loopback_server.h"

namespace tessary::test_host {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Request = http::request<http::string_body>;
using RequestHead = http::request_header<>;
using Response = http::response<http::string_body>;

// The largest body a command call may have. Files go to commands by path,
// so the longest argument is the text of a CSV export (20 MiB at most),
// which JSON escaping can double; everything else is ids, short texts and
// paths. Only a call that passed its checks gets a body read at all.
constexpr std::uint64_t kCallBodyLimit = 48ull * 1024 * 1024;

std::optional<std::string_view> header(const http::fields& req, std::string_view name) {
  const auto it = req.find(name);
  if (it == req.end()) return std::nullopt;
  return std::string_view(it->value().data(), it->value().size());
}

RequestHeaders headers_of(const http::fields& req) {
  return RequestHeaders{header(req, "Host"), header(req, "Origin"), header(req, kTokenHeader),
                        header(req, "Sec-WebSocket-Protocol")};
}

std::string_view path_of(std::string_view target) { return target.substr(0, target.find_first_of("?#")); }

std::string_view path_of(const RequestHead& req) {
  return path_of(std::string_view(req.target().data(), req.target().size()));
}

bool is_call(const RequestHead& req) { return req.method() == http::verb::post && path_of(req) == "/call"; }

Response plain(const RequestHead& req, http::status status, std::string_view body) {
  Response res{status, req.version()};
  res.set(http::field::content_type, "text/plain; charset=utf-8");
  res.set(http::field::cache_control, "no-store");
  res.body() = std::string(body);
  res.keep_alive(false);
  res.prepare_payload();
  return res;
}

}  // namespace

class EventSocket;

struct HostServer::Impl {
  Impl(const app::AssetTable& a, std::string_view production, std::string token, CallRouter& r) : assets(a), router(r) {
    id.port = loop.port();
    id.token = std::move(token);
    policy = host_policy(production, id.port);
  }

  void accepted(tcp::socket socket);
  void add_socket(const std::shared_ptr<EventSocket>& s) { sockets.push_back(s); }
  void send_all(const std::string& text);

  const app::AssetTable& assets;
  CallRouter& router;
  HostIdentity id;
  std::string policy;
  tessary::test::ServerLoop loop;
  std::vector<std::weak_ptr<EventSocket>> sockets;  // I/O thread only
};

// One event socket: text messages out, anything the page sends is ignored.
class EventSocket : public std::enable_shared_from_this<EventSocket> {
 public:
  explicit EventSocket(beast::tcp_stream&& stream) : ws_(std::move(stream)) {}

  void accept(HostServer::Impl& server, Request req) {
    ws_.set_option(websocket::stream_base::decorator([](websocket::response_type& res) {
      res.set(http::field::sec_websocket_protocol, std::string(kEventsProtocol));
    }));
    ws_.async_accept(req, [self = shared_from_this(), &server](beast::error_code ec) {
      if (ec) return;
      server.add_socket(self);
      self->read();
    });
  }

  void send(std::string text) {
    queue_.push_back(std::move(text));
    if (queue_.size() == 1) write();
  }

 private:
  void read() {
    ws_.async_read(in_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return;
      self->in_.clear();
      self->read();
    });
  }
  void write() {
    ws_.text(true);
    ws_.async_write(net::buffer(queue_.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return;
      self->queue_.pop_front();
      if (!self->queue_.empty()) self->write();
    });
  }

  websocket::stream<beast::tcp_stream> ws_;
  beast::flat_buffer in_;
  std::deque<std::string> queue_;
};

void HostServer::Impl::send_all(const std::string& text) {
  std::erase_if(sockets, [](const auto& w) { return w.expired(); });
  for (const auto& w : sockets) {
    if (auto s = w.lock()) s->send(text);
  }
}

namespace {

class HttpSession;

// Carries one call's answer back to its connection, once.
class HttpResponder final : public app::CallResponder {
 public:
  HttpResponder(std::shared_ptr<HttpSession> session, Request req)
      : session_(std::move(session)), req_(std::move(req)) {}
  ~HttpResponder() override {
    if (!answered_.exchange(true)) finish(app::reject_reply("a chamada terminou sem resposta"));
  }
  void resolve(std::string json_text) override {
    if (!answered_.exchange(true)) finish(std::move(json_text));
  }
  void reject(nlohmann::json error) override {
    if (!answered_.exchange(true)) finish(app::reject_reply(error));
  }

 private:
  void finish(std::string reply);  // as bridge_protocol.h describes it
  std::shared_ptr<HttpSession> session_;
  Request req_;
  std::atomic<bool> answered_{false};
};

class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(tcp::socket socket, HostServer::Impl& server) : stream_(std::move(socket)), server_(server) {}

  // The header first: a request that fails its checks is answered from the
  // header alone, and only an accepted one has its body read, up to a cap.
  void read() {
    head_parser_.emplace();
    head_parser_->body_limit(boost::none);  // the body's own cap is set once the checks have passed
    http::async_read_header(stream_, buffer_, *head_parser_,
                            [self = shared_from_this()](beast::error_code ec, std::size_t) {
                              if (ec) return self->close();
                              self->read_body();
                            });
  }

  // Writes `res` on the session's executor; reads the next request after it when kept alive.
  void reply(Response res) {
    net::post(stream_.get_executor(), [self = shared_from_this(), res = std::move(res)]() mutable {
      auto shared = std::make_shared<Response>(std::move(res));
      http::async_write(self->stream_, *shared, [self, shared](beast::error_code ec, std::size_t) {
        if (ec || !shared->keep_alive()) return self->close();
        self->read();
      });
    });
  }

 private:
  // Ends the answer, then drops what the peer still sends (a refused call's
  // body), a little and briefly, so that a reset for unread bytes cannot
  // destroy the answer before the peer has read it.
  void close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.expires_after(std::chrono::seconds(5));
    drain(0);
  }

  void drain(std::size_t dropped) {
    constexpr std::size_t kDrainLimit = 1 << 20;
    if (dropped >= kDrainLimit) return;
    stream_.async_read_some(net::buffer(discard_),
                            [self = shared_from_this(), dropped](beast::error_code ec, std::size_t n) {
                              if (!ec) self->drain(dropped + n);
                            });
  }

  // The answer to a request that goes no further than its header.
  std::optional<Response> refusal(const RequestHead& req) const {
    const auto headers = headers_of(req);
    Refusal r = Refusal::none;
    if (websocket::is_upgrade(req)) {
      if (path_of(req) != "/events") return plain(req, http::status::not_found, "não encontrado");
      r = check_socket_request(server_.id, headers);
    } else if (is_call(req)) {
      r = check_call_request(server_.id, headers);
    } else if (req.method() == http::verb::get || req.method() == http::verb::head) {
      r = check_asset_request(server_.id, headers);
    } else {
      return plain(req, http::status::method_not_allowed, "método não permitido");
    }
    if (r != Refusal::none) return plain(req, http::status::forbidden, refusal_text(r));
    return std::nullopt;
  }

  void read_body() {
    if (auto refused = refusal(head_parser_->get())) return reply(std::move(*refused));
    const bool call = is_call(head_parser_->get());
    // A declared length is checked here; a chunked body is counted against
    // the cap as it arrives.
    if (head_parser_->content_length().value_or(0) > (call ? kCallBodyLimit : 0)) {
      return reply(plain(head_parser_->get(), http::status::payload_too_large, "corpo grande demais"));
    }
    parser_.emplace(std::move(*head_parser_));
    parser_->body_limit(call ? kCallBodyLimit : 0);
    http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec == http::error::body_limit) {
        return self->reply(plain(self->parser_->get(), http::status::payload_too_large, "corpo grande demais"));
      }
      if (ec) return self->close();
      self->handle(self->parser_->release());
    });
  }

  void handle(Request req) {
    const auto path = path_of(std::string_view(req.target().data(), req.target().size()));
    if (websocket::is_upgrade(req)) {
      std::make_shared<EventSocket>(std::move(stream_))->accept(server_, std::move(req));
      return;
    }
    if (req.method() == http::verb::post && path == "/call") return call(std::move(req));
    asset(std::move(req), path);
  }

  void call(Request req) {
    auto parsed = app::parse_bridge_message(req.body());
    req.body().clear();
    auto responder = std::make_unique<HttpResponder>(shared_from_this(), std::move(req));
    if (!parsed) return responder->reject(parsed.error());
    server_.router.call(std::move(*parsed), std::move(responder));
  }

  void asset(Request req, std::string_view path) {
    // Chromium asks for an icon the desktop's web view never asks for. Answering
    // it here keeps the browser runs free of request interception, which would
    // send every request of the page (each call too) through the driver.
    if (path == "/favicon.ico") {
      Response res{http::status::no_content, req.version()};
      res.keep_alive(req.keep_alive());
      res.prepare_payload();
      return reply(std::move(res));
    }
    auto served = app::serve_asset(server_.assets, path);
    if (!served) return reply(plain(req, http::status::not_found, "não encontrado"));
    Response res{http::status::ok, req.version()};
    res.set(http::field::content_type, served->media_type);
    res.set("X-Content-Type-Options", "nosniff");
    res.set(http::field::cache_control, "no-store");
    if (served->is_page) {
      res.set("Content-Security-Policy", app::page_policy(server_.policy, server_.assets, path));
      server_.router.page_loaded();
    }
    res.body() = std::move(served->bytes);
    res.keep_alive(req.keep_alive());
    res.prepare_payload();
    if (req.method() == http::verb::head) res.body().clear();
    reply(std::move(res));
  }

  beast::tcp_stream stream_;
  HostServer::Impl& server_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::empty_body>> head_parser_;
  std::array<char, 16384> discard_{};
  std::optional<http::request_parser<http::string_body>> parser_;
};

void HttpResponder::finish(std::string envelope) {
  Response res{http::status::ok, req_.version()};
  res.set(http::field::content_type, "application/json");
  res.set(http::field::cache_control, "no-store");
  res.body() = std::move(envelope);
  res.keep_alive(req_.keep_alive());
  res.prepare_payload();
  session_->reply(std::move(res));
}

}  // namespace

void HostServer::Impl::accepted(tcp::socket socket) {
  // Bound to loopback; a peer from anywhere else is dropped all the same.
  beast::error_code peer_ec;
  const auto peer = socket.remote_endpoint(peer_ec);
  if (!peer_ec && peer.address().is_loopback()) std::make_shared<HttpSession>(std::move(socket), *this)->read();
}

HostServer::HostServer(const app::AssetTable& assets, std::string_view production_policy, std::string token,
                       CallRouter& router)
    : impl_(std::make_shared<Impl>(assets, production_policy, std::move(token), router)) {}

HostServer::~HostServer() { stop(); }

std::uint16_t HostServer::port() const { return impl_->id.port; }
std::string HostServer::url() const { return fmt::format("http://127.0.0.1:{}/", impl_->id.port); }

void HostServer::start() {
  impl_->loop.start([impl = impl_.get()](tcp::socket socket) { impl->accepted(std::move(socket)); });
}

void HostServer::stop() { impl_->loop.stop(); }

void HostServer::broadcast(std::string text) {
  net::post(impl_->loop.io(), [impl = impl_.get(), text = std::move(text)] { impl->send_all(text); });
}

}  // namespace tessary::test_host
