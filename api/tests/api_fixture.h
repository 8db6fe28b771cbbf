/*
 * Shared support for the API tests: a fixture that pairs a local server double with a client
 * pointed at it, and a capture that collects log records by hooking a sink onto a named logger.
 * The fixture gives each test its own server and client, so replies and recorded requests do not
 * carry over.
 */
#pragma once

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "api/api_client.h"
#include "store/log.h"
#include "tests/support/account_server.h"

namespace tessary::api::testing {

inline ApiClient client_for(const test::AccountServer& server, HttpClientOptions options = {}) {
  // This overrides whatever ca_file the caller's options held; the other options pass through.
  options.ca_file = server.ca_file();
  auto client = ApiClient::create(server.base_url(), std::move(options));
  EXPECT_TRUE(client.has_value());
  return std::move(*client);
}

// A client of the account-server double, trusting its test CA.
class ApiFixture : public ::testing::Test {
 protected:
  test::AccountServer server;
  // Must stay declared after server: its initializer reads the server's address and CA file.
  ApiClient client = client_for(server);
};

// Captures what is logged under one target's logger while it lives, each
// record as "target: message".
class LogCapture {
 public:
  // The ring buffer holds 64 records; beyond that the oldest are dropped, so lines() shows only
  // the latest.
  explicit LogCapture(const char* target)
      : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64)), logger_(store::named_logger(target)) {
    logger_->sinks().push_back(sink_);
  }
  ~LogCapture() {
    auto& sinks = logger_->sinks();
    // Removes this capture's own sink and leaves the logger's others in place.
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
  }
  // A copy would share the sink, and the first of the two destroyed would detach it from the
  // logger for both.
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const auto& msg : sink_->last_raw()) {
      out.push_back(std::string(msg.logger_name.data(), msg.logger_name.size()) + ": " +
                    std::string(msg.payload.data(), msg.payload.size()));
    }
    return out;
  }

 private:
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
  std::shared_ptr<spdlog::logger> logger_;
};

}  // namespace tessary::api::testing
