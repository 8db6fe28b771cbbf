#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tessary::api {

// The error of every call to the account server. The display text (message())
// is what the user sees; Status carries the server's (or our own) machine
// code and message.
class ApiError {
 public:
  enum class Kind : std::uint8_t { Unauthorized, Conflict, NotFound, Status, Network, Decode };

  [[nodiscard]] static ApiError unauthorized();
  [[nodiscard]] static ApiError conflict(std::optional<nlohmann::json> server);
  [[nodiscard]] static ApiError not_found();
  [[nodiscard]] static ApiError status(std::uint16_t status, std::string code, std::string message);
  [[nodiscard]] static ApiError network(std::string detail);
  [[nodiscard]] static ApiError decode(std::string detail);

  [[nodiscard]] Kind kind() const { return kind_; }
  [[nodiscard]] bool is(Kind kind) const { return kind_ == kind; }
  // Status: the HTTP status; 0 for every other kind.
  [[nodiscard]] std::uint16_t http_status() const { return status_; }
  // Status: the machine code; empty for every other kind.
  [[nodiscard]] const std::string& code() const { return code_; }
  // Status: its message; Network and Decode: the underlying description.
  [[nodiscard]] const std::string& detail() const { return detail_; }
  // Conflict: the server's current copy of the item, when it sent one.
  [[nodiscard]] const std::optional<nlohmann::json>& server() const { return server_; }

  // The user-facing text.
  [[nodiscard]] std::string message() const;

  friend bool operator==(const ApiError&, const ApiError&) = default;

 private:
  ApiError(Kind kind) : kind_(kind) {}
  Kind kind_;
  std::uint16_t status_ = 0;
  std::string code_;
  std::string detail_;
  std::optional<nlohmann::json> server_;
};

// Display text of an error, as the sync and the key migration report it.
[[nodiscard]] inline std::string sync_error_message(const ApiError& error) { return error.message(); }

// 429 from the general request layer.
[[nodiscard]] ApiError rate_limited_error();
// The answer to a malformed identifier.
[[nodiscard]] ApiError invalid_id_error();

}  // namespace tessary::api
