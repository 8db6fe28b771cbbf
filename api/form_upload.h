#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "api/api_client.h"
#include "api/api_error.h"
#include "crypto/random.h"
#include "store/models/json_struct_reader.h"

namespace tessary::api {

using FormFields = std::map<std::string, std::string>;  // byte order of the names

// A storage upload target handed out by the server: where to post and the
// signed form fields to send along. Of a field named twice the later wins.
struct FormUpload {
  std::string url;
  FormFields fields;
  friend bool operator==(const FormUpload&, const FormUpload&) = default;
};

[[nodiscard]] store::JsonResult<FormUpload> read_form_upload(store::TextSlot slot);
[[nodiscard]] store::JsonResult<FormUpload> read_form_upload(store::ValueSlot slot);

// The value of the first field (in name order) whose name is "content-type"
// in any ASCII case.
[[nodiscard]] std::optional<std::string> form_content_type(const FormFields& fields);

// Status 502 "UPLOAD_TARGET_INVALID".
[[nodiscard]] ApiError upload_target_invalid_error();

// Checks a target before anything is sent: https only (plain http to a
// loopback host only when the account server itself is such an address),
// no credentials, query or fragment in the address, at most 32 well-formed
// fields with a "key" and without "file". Gives the protocol to allow.
[[nodiscard]] std::expected<std::string, ApiError> check_upload_target(const FormUpload& target,
                                                                       bool allow_loopback_http);

// The content type of the file part: the form's Content-Type field when it
// is a plain, well-formed media type, else "application/octet-stream"; a
// Content-Type whose parameters are malformed refuses the target.
[[nodiscard]] std::expected<std::string, ApiError> file_content_type(const FormFields& fields);

// Four random 64-bit numbers as 16 lower-case hex digits each, joined by '-'.
[[nodiscard]] std::expected<std::string, ApiError> new_form_boundary(crypto::RandomSource& random);

// The multipart/form-data text around the file bytes: every field part in
// name order and the file part's headers (head), then the closing lines
// (tail).
struct MultipartFrame {
  std::string head;
  std::string tail;
};
[[nodiscard]] MultipartFrame multipart_frame(const FormFields& fields, std::string_view content_type,
                                             std::string_view boundary);

// Posts sealed bytes to a storage target as a multipart form, without the
// account server's token or tenant. The transfer is bounded by connect and
// inactivity limits, not by its total time, so a large file on a slow link
// still goes through. `label` names what is sent in the failure text
// ("o anexo", "o arquivo").
[[nodiscard]] std::expected<void, ApiError> upload_blob(std::string bytes, const ApiClient& client,
                                                        const FormUpload& target, std::string_view label,
                                                        crypto::RandomSource& random = crypto::system_random());

}  // namespace tessary::api
