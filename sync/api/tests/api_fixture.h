/*
 * Builds API clients that talk to a test account server, and collects log messages for assertions.
 * The fixture gives a test its own server and client; the log capture swaps the default logger
 * when it is made and puts the old one back when it is destroyed.
 */
#pragma once

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <string>
#include <vector>

#include "sync/api/api_client.h"
#include "tests/support/account_server.h"

namespace tessary::api::testing {

inline ApiClient client_for(const test::AccountServer& server, HttpClientOptions options = {}) {
    // Replaces a CA file set by the caller; the other options pass through unchanged.
    options.ca_file = server.ca_file();
    auto client = ApiClient::create(server.base_url(), std::move(options));
    EXPECT_TRUE(client.has_value());
    return std::move(*client);
}

// A client of the account-server double, trusting its test CA.
class ApiFixture : public ::testing::Test {
protected:
    test::AccountServer server;
    // Must stay declared after server: members are initialised in order, and client_for reads the
    // server's address and CA file.
    ApiClient client = client_for(server);
};

// Captures what is logged through the default logger while it lives.
class LogCapture {
public:
    // The sink keeps the last 64 messages and drops older ones. The previous logger is saved
    // before the swap below replaces it.
    LogCapture()
        : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64)),
          previous_(spdlog::default_logger()) {
        auto logger = std::make_shared<spdlog::logger>("capture", sink_);
        // A new spdlog logger starts at info, which would lose debug and trace lines.
        logger->set_level(spdlog::level::trace);
        spdlog::set_default_logger(logger);
    }
    ~LogCapture() { spdlog::set_default_logger(previous_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Gives the bare message texts, oldest first, without the time and level a pattern would add.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const auto& msg : sink_->last_raw()) {
            out.emplace_back(msg.payload.data(), msg.payload.size());
        }
        return out;
    }

private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
    std::shared_ptr<spdlog::logger> previous_;
};

}  // namespace tessary::api::testing
