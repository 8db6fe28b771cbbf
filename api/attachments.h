#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "api/api_client.h"
#include "api/api_error.h"
#include "api/form_upload.h"
#include "api/http_client.h"
#include "crypto/secret_text.h"

namespace tessary::api {

// The presign answer: where to post an attachment's sealed bytes.
struct Presign {
  std::string attachment_id;
  std::string s3_key;
  FormUpload upload;
  std::optional<std::string> content_type;
  friend bool operator==(const Presign&, const Presign&) = default;
};

[[nodiscard]] std::expected<Presign, ApiError> parse_presign(std::string_view text);

// Largest attachment download accepted (100 MiB); one byte more is refused.
inline constexpr std::size_t max_attachment_download_bytes = 104'857'600;

// Status 413 "DOWNLOAD_TOO_LARGE".
[[nodiscard]] ApiError download_too_large_error();

// Bounds an attachment download: an announced length or a received body
// over the limit fails with download_too_large_error().
void limit_attachment_download(HttpRequest& request, std::size_t limit = max_attachment_download_bytes);

// Sends an attachment request once and checks it, with the attachment
// wording: 404 becomes Status 404 "NOT_FOUND", 403 "Insufficient
// permissions" and 410 get Portuguese texts.
[[nodiscard]] std::expected<HttpResponse, ApiError> send_attachment_request(const HttpRequest& request);

// The JSON bodies of presign and finalize, keys in this order.
[[nodiscard]] std::string presign_body(std::string_view file_name, std::size_t size);
[[nodiscard]] std::string finalize_body(const Presign& presign, std::string_view content_type,
                                        std::string_view file_name, std::string_view attachment_key);

// Content type reported at finalize: the presign's own, else the target
// form's Content-Type field, else "application/octet-stream".
[[nodiscard]] std::string finalize_content_type(const Presign& presign);

// One attachment to put on the server.
struct AttachmentUpload {
  std::string_view cipher_id;
  std::string_view file_name;
  std::string_view attachment_key;  // wrapped key, EncString text
  std::string bytes;                // sealed bytes, sent unchanged
};

// Presign, post the bytes to the storage target, finalize. Gives the
// attachment's id on the server. A malformed item id sends nothing.
[[nodiscard]] std::expected<std::string, ApiError> upload_attachment(const ApiClient& client,
                                                                     const crypto::SecretText& access_token,
                                                                     std::string_view tenant, AttachmentUpload upload);

// Deletes an attachment on the server; both ids are checked first. The
// answer body is not read.
[[nodiscard]] std::expected<void, ApiError> delete_remote_attachment(const ApiClient& client,
                                                                     const crypto::SecretText& access_token,
                                                                     std::string_view tenant,
                                                                     std::string_view cipher_id,
                                                                     std::string_view attachment_id);

// Whether an attachment failure stops the whole transfer pass (the session
// expired or the server is unreachable) rather than just its own row.
[[nodiscard]] bool stops_attachment_pass(const ApiError& error);

}  // namespace tessary::api
