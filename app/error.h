#pragma once
// AppError: the one error that crosses from the native side to the
// interface. Commands answer with their JSON result or with one of these;
// the interface reads `code` to decide what to do and shows `message`
// unchanged.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include <nlohmann/json.hpp>

#include "crypto/crypto_error.h"
#include "store/store_error.h"
#include "vault/vault_error.h"

namespace tessary::app {

struct AppError {
  std::string code;     // UPPER_SNAKE, e.g. "WRONG_PASSWORD"
  std::string message;  // Portuguese, shown as it stands
  std::optional<nlohmann::json> details;

  // A code of the caller's own vocabulary, without details.
  [[nodiscard]] static AppError make(std::string code, std::string message);
  // "LOCKED": the refusal of whatever needs the unlocked vault (or the session
  // it started on) when there is none.
  [[nodiscard]] static AppError locked();
  [[nodiscard]] static AppError from_vault_error(const vault::VaultError& error);
  // "STORE" with "banco de dados: {}" and its siblings.
  [[nodiscard]] static AppError from_store_error(const store::StoreError& error);
  // "IO" with the cause in Portuguese; the system's own text goes to the log.
  [[nodiscard]] static AppError from_io_error(const std::error_code& error);
  // "CRYPTO" with the crypto error's own text, no prefix.
  [[nodiscard]] static AppError from_crypto_error(const crypto::CryptoError& error);
  // An account-server error reaching a command directly (SESSION_EXPIRED for
  // Unauthorized, the pass-through server codes, NETWORK, else API).
  [[nodiscard]] static AppError from_api_error(const api::ApiError& error);

  // {"code","message"} plus "details" only when present, keys ascending.
  [[nodiscard]] nlohmann::json serialize() const;

  bool operator==(const AppError&) const = default;
};

// A server text and the Portuguese one shown in its place.
struct MessageReplacement {
  std::string_view server;
  std::string_view shown;
};

// `error` with its message replaced when it equals one of the server texts.
[[nodiscard]] AppError replace_message(AppError error, std::span<const MessageReplacement> texts);

template <class T>
using AppResult = std::expected<T, AppError>;

}  // namespace tessary::app
