#pragma once
// The account server's Sends: the refusal texts of Send requests, the Send
// record read from the server's PascalCase objects, its access code, and the
// three steps that put a file Send on the server (presign, upload to the
// storage target, finalize). Sends live on the server only; nothing here
// touches the local store.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/api_client.h"
#include "api/api_error.h"
#include "api/form_upload.h"
#include "api/http_client.h"
#include "crypto/secret_text.h"

namespace tessary::clients {

struct SendText {
  std::string text;
  bool hidden = false;
  bool operator==(const SendText&) const = default;
};

struct SendFile {
  std::string file_name;
  std::int64_t size = 0;
  std::optional<std::string> size_name;
  std::optional<std::string> content_type;
  bool operator==(const SendFile&) const = default;
};

struct SendDelivery {
  std::string mode = "immediate";
  std::optional<std::string> scheduled_at;
  std::optional<std::string> recurring_every;
  bool enabled = false;
  std::optional<std::string> last_sent_at;
  bool operator==(const SendDelivery&) const = default;
};

// One Send as the server keeps it. The server's password value is never
// kept: only whether one is set.
struct SendData {
  std::string id;
  std::string url;
  std::int64_t send_type = 0;
  std::string name;
  std::optional<std::string> notes;
  std::optional<std::int64_t> max_access_count;
  std::int64_t access_count = 0;
  bool has_password = false;
  std::optional<crypto::SecretText> access_code;
  bool disabled = false;
  bool hide_email = false;
  std::string revision_date;
  std::optional<std::string> expiration_date;
  std::string deletion_date;
  std::optional<SendText> text;
  std::optional<SendFile> file;
  std::vector<std::string> recipients;
  std::optional<SendDelivery> delivery;
  bool operator==(const SendData&) const = default;
};

// Sends a prepared Send request once and checks its status. Refusals get
// the Sends wording: 404 becomes Status 404 "NOT_FOUND"; the code
// "SEND_ACCESS_CODE_REQUIRED" and the three English 403 texts of the
// workspace policies and missing rights get Portuguese messages (status
// and code kept). Everything else passes as check_status gives it.
[[nodiscard]] std::expected<api::HttpResponse, api::ApiError> map_send_api_error(const api::HttpRequest& request);

// The whole answer body as one JSON value; Decode when it is not JSON.
[[nodiscard]] std::expected<nlohmann::json, api::ApiError> read_send_json(const api::HttpResponse& response);

// One server Send object. Only a missing string "Id" fails (Decode "envio
// sem Id"); any other malformed member takes its default. Without "Url" the
// link is "{base without trailing '/'}/send/{AccessId, else Id}".
[[nodiscard]] std::expected<SendData, api::ApiError> parse_send(const nlohmann::json& value,
                                                                std::string_view base_address);

// The member "AccessCode" of an object, trimmed of Unicode white space, when
// it is 1 to 64 printable ASCII characters ('!' to '~'); else nothing.
[[nodiscard]] std::optional<crypto::SecretText> parse_access_code(const nlohmann::json& value);

// The presign answer of a file Send.
struct SendUpload {
  std::string send_id;
  std::string file_id;
  std::string s3_key;
  api::FormUpload upload;
  std::optional<std::string> content_type;
  bool operator==(const SendUpload&) const = default;
};

[[nodiscard]] std::expected<SendUpload, api::ApiError> parse_send_upload(std::string_view text);

// The content type reported at finalize: the presign's own (even empty),
// else the target form's Content-Type field, else `guessed`.
[[nodiscard]] std::string effective_content_type(const SendUpload& upload, std::string_view guessed);

// A file Send ready to go: the Send body of a creation (no "type", "text"
// or "disabled"), the file's name, its guessed content type and its bytes.
// The body may carry the access code ("password"): its texts are wiped when
// the request goes.
struct FileSendRequest {
  nlohmann::json send_body;
  std::string file_name;
  std::string guessed_content_type;
  std::string bytes;
  ~FileSendRequest();
};

// Presign, upload of the bytes with the existing storage upload ("o
// arquivo"), finalize; the finalized Send read with `parse_send`. The first
// failing step ends it: nothing is retried or undone.
[[nodiscard]] std::expected<SendData, api::ApiError> create_file_send(const api::ApiClient& client,
                                                                      const crypto::SecretText& access_token,
                                                                      std::string_view tenant, FileSendRequest request);

// One Send request with a JSON body (or none) whose answer is a Send object.
[[nodiscard]] std::expected<SendData, api::ApiError> send_request_for_send(const api::ApiClient& client,
                                                                           api::Method method, std::string_view path,
                                                                           const crypto::SecretText& access_token,
                                                                           std::string_view tenant,
                                                                           const std::optional<nlohmann::json>& body);

// Whether a Send link may be opened in the browser: at most 2,047 bytes, no
// Unicode white space, a path "/send/" plus letters, digits and "-" only, no
// user name, password, query or fragment, and either plain http to a
// loopback host or https to exactly the host and port of the account server
// at `base_address` (which must be https itself).
[[nodiscard]] bool is_send_link(std::string_view link, std::string_view base_address);

}  // namespace tessary::clients
