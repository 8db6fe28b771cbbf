/*
 * Makes the server requests about sends and turns the answers into SendData. The JSON requests go
 * through map_send_api_error, which rewords known refusals; send_answer then reads the JSON and
 * hands it to parse_send with the client's base address. A file send takes three steps in order: a
 * presign request describes the file, the bytes go to the form it returned, and a finalize request
 * carries the send's own body. Parsing is lenient: a missing Id is an error, while other members
 * fall back to a default or to none.
 */
#include "clients/sends_client.h"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/decode.h"
#include "api/request.h"
#include "crypto/unicode.h"
#include "store/models/item_text.h"
#include "store/models/json_struct_reader.h"
#include "store/models/secret_body.h"

namespace tessary::clients {
namespace {

using api::ApiError;
using nlohmann::json;

// The "Gerar novo código" button name, between straight double quotes.
constexpr std::string_view kAccessCodeRequired =
    "Todo envio seguro precisa de um código de acesso: defina um novo ou use \"Gerar novo código\"";

// server is compared with the whole detail of a 403, letter case included; shown replaces it while
// the server's code is kept.
struct PolicyText {
  std::string_view server;
  std::string_view shown;
};
constexpr std::array<PolicyText, 3> kForbiddenTexts{{
    {"Send creation is disabled by organization policy", "A política do workspace não permite criar envios seguros"},
    {"File send is disabled by organization policy", "A política do workspace não permite enviar arquivos"},
    {"Insufficient permissions", "Seu papel no workspace não permite esta ação nos envios seguros"},
}};

ApiError send_wording(ApiError error) {
  if (error.is(ApiError::Kind::NotFound)) {
    return ApiError::status(404, "NOT_FOUND", "Este envio não existe mais (excluído ou expirado)");
  }
  if (!error.is(ApiError::Kind::Status)) return error;
  // Tested before the status, so this code is reworded whatever status came with it; the texts
  // below apply to a 403 alone.
  if (error.code() == "SEND_ACCESS_CODE_REQUIRED") {
    return ApiError::status(error.http_status(), error.code(), std::string(kAccessCodeRequired));
  }
  if (error.http_status() != 403) return error;
  for (const auto& text : kForbiddenTexts) {
    if (error.detail() == text.server) return ApiError::status(403, error.code(), std::string(text.shown));
  }
  return error;
}

// Members absent, null or of another kind count as missing.
const json* member(const json& object, std::string_view key) {
  // Only absence is settled here: a null member comes back as a JSON null, and the kind test in
  // the calling reader drops it. The pointer is good while object lives unchanged.
  auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

std::optional<std::string> opt_string(const json& object, std::string_view key) {
  const json* value = member(object, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::string string_or(const json& object, std::string_view key, std::string_view fallback = {}) {
  return opt_string(object, key).value_or(std::string(fallback));
}

// Written without fraction or exponent and within the signed 64-bit range.
std::optional<std::int64_t> opt_integer(const json& object, std::string_view key) {
  const json* value = member(object, key);
  if (value == nullptr) return std::nullopt;
  // is_number_integer is true for unsigned values as well, so they are kept out of this branch and
  // range-checked below: -5 returns here, a parsed 7 passes the check, and 9223372036854775808
  // gives none.
  if (value->is_number_integer() && !value->is_number_unsigned()) return value->get<std::int64_t>();
  if (value->is_number_unsigned()) {
    const auto n = value->get<std::uint64_t>();
    if (n <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return static_cast<std::int64_t>(n);
  }
  return std::nullopt;
}

bool bool_or_false(const json& object, std::string_view key) {
  const json* value = member(object, key);
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

// Password counts as set when it is true or a text, even an empty one; false, null and absent do
// not count. AccessCodeMissing overrides it, so "Password": true with "AccessCodeMissing": true
// gives false.
bool has_password(const json& object) {
  const json* password = member(object, "Password");
  const bool set = password != nullptr && (password->is_string() || (password->is_boolean() && password->get<bool>()));
  const json* missing = member(object, "AccessCodeMissing");
  return set && !(missing != nullptr && missing->is_boolean() && missing->get<bool>());
}

const json* object_member(const json& object, std::string_view key) {
  const json* value = member(object, key);
  return value != nullptr && value->is_object() ? value : nullptr;
}

std::optional<SendText> read_text(const json& send) {
  const json* text = object_member(send, "Text");
  if (text == nullptr) return std::nullopt;
  return SendText{string_or(*text, "Text"), bool_or_false(*text, "Hidden")};
}

// None means File is absent or not an object; an empty object still gives a SendFile, with size 0
// and an empty name.
std::optional<SendFile> read_file(const json& send) {
  const json* file = object_member(send, "File");
  if (file == nullptr) return std::nullopt;
  return SendFile{string_or(*file, "FileName"), opt_integer(*file, "Size").value_or(0), opt_string(*file, "SizeName"),
                  opt_string(*file, "ContentType")};
}

std::optional<SendDelivery> read_delivery(const json& send) {
  const json* delivery = object_member(send, "Delivery");
  if (delivery == nullptr) return std::nullopt;
  return SendDelivery{string_or(*delivery, "Mode", "immediate"), opt_string(*delivery, "ScheduledAt"),
                      opt_string(*delivery, "RecurringEvery"), bool_or_false(*delivery, "Enabled"),
                      opt_string(*delivery, "LastSentAt")};
}

// Entries that are not texts are dropped, order and repeats kept: ["a", 3, "a"] gives "a", "a".
std::vector<std::string> read_recipients(const json& send) {
  std::vector<std::string> out;
  const json* list = member(send, "Recipients");
  if (list == nullptr || !list->is_array()) return out;
  for (const auto& entry : *list) {
    if (entry.is_string()) out.push_back(entry.get<std::string>());
  }
  return out;
}

// The server's Url wins and is returned unchanged. Otherwise the link is built: base "B//" with
// AccessId "x7" gives "B/send/x7", and without AccessId the id takes its place.
std::string link_of(const json& send, std::string_view base, const std::string& id) {
  if (auto url = opt_string(send, "Url")) return *url;
  while (base.ends_with('/')) base.remove_suffix(1);
  return std::string(base) + "/send/" + opt_string(send, "AccessId").value_or(id);
}

// The index passed to read_upload_field is a key's position here, so reordering the keys means
// reordering its cases too.
constexpr std::array<std::string_view, 5> kUploadKeys{"sendId", "fileId", "s3Key", "upload", "contentType"};
constexpr store::StructLayout kUploadLayout{"struct SendUpload", kUploadKeys, 0b01111};

store::JsonResult<void> read_upload_field(SendUpload& u, std::size_t index, store::TextSlot slot) {
  using store::assign;
  switch (index) {
    case 0: return assign(u.send_id, store::read_text(slot));
    case 1: return assign(u.file_id, store::read_text(slot));
    case 2: return assign(u.s3_key, store::read_text(slot));
    case 3: return assign(u.upload, api::read_form_upload(slot));
    default: return assign(u.content_type, store::read_opt_text(slot));
  }
}

std::expected<api::HttpResponse, ApiError> post_json(const api::ApiClient& client, std::string_view path,
                                                     const crypto::SecretText& token, std::string_view tenant,
                                                     const json& body) {
  api::HttpRequest request = api::build_api_request(client, api::Method::Post, path, token, tenant);
  api::set_json_body(request, body);
  return map_send_api_error(request);
}

// Takes the response as an expected, so a failed request passes through with its error and callers
// need no check of their own.
std::expected<SendData, ApiError> send_answer(const api::ApiClient& client,
                                              std::expected<api::HttpResponse, ApiError> response) {
  if (!response) return std::unexpected(std::move(response.error()));
  auto value = read_send_json(*response);
  if (!value) return std::unexpected(std::move(value.error()));
  const store::SecretBody held(std::move(*value));  // the Send may carry its access code
  return parse_send(*held.value, client.base_address());
}

}  // namespace

std::expected<api::HttpResponse, ApiError> map_send_api_error(const api::HttpRequest& request) {
  auto response = api::send_request(request);
  if (!response) return std::unexpected(std::move(response.error()));
  auto checked = api::check_status(std::move(*response));
  if (!checked) return std::unexpected(send_wording(std::move(checked.error())));
  return checked;
}

std::expected<json, ApiError> read_send_json(const api::HttpResponse& response) { return api::read_json(response); }

std::expected<SendData, ApiError> parse_send(const json& value, std::string_view base_address) {
  if (!value.is_object()) return std::unexpected(ApiError::decode("envio sem Id"));
  auto id = opt_string(value, "Id");
  if (!id) return std::unexpected(ApiError::decode("envio sem Id"));
  SendData send;
  // Built before the next line moves the text out of id, which would leave the fallback link
  // without it.
  send.url = link_of(value, base_address, *id);
  send.id = std::move(*id);
  send.send_type = opt_integer(value, "Type").value_or(0);
  send.name = string_or(value, "Name");
  send.notes = opt_string(value, "Notes");
  send.max_access_count = opt_integer(value, "MaxAccessCount");
  send.access_count = opt_integer(value, "AccessCount").value_or(0);
  send.has_password = has_password(value);
  send.access_code = parse_access_code(value);
  send.disabled = bool_or_false(value, "Disabled");
  send.hide_email = bool_or_false(value, "HideEmail");
  send.revision_date = string_or(value, "RevisionDate");
  send.expiration_date = opt_string(value, "ExpirationDate");
  send.deletion_date = string_or(value, "DeletionDate");
  send.text = read_text(value);
  send.file = read_file(value);
  send.recipients = read_recipients(value);
  send.delivery = read_delivery(value);
  return send;
}

// Accepts 1 to 64 bytes of visible ASCII after trimming: "  ab12 " gives "ab12", while "ab 12"
// gives none because of the inner space. Independent of has_password, which may be true when no
// code can be read.
std::optional<crypto::SecretText> parse_access_code(const json& value) {
  if (!value.is_object()) return std::nullopt;
  const json* code = member(value, "AccessCode");
  if (code == nullptr || !code->is_string()) return std::nullopt;
  const std::string_view trimmed = crypto::trim_white_space(code->get_ref<const std::string&>());
  if (trimmed.empty() || trimmed.size() > 64) return std::nullopt;
  for (char c : trimmed) {
    // Bytes of non-ASCII characters fail whether char is signed or not: 0xC3 is either negative,
    // below '!', or 195, above '~'.
    if (c < '!' || c > '~') return std::nullopt;
  }
  return std::optional<crypto::SecretText>(std::in_place, trimmed);
}

// create_file_send takes its request by value, so this runs on its early returns too, and covers
// the upload fields it added to the body.
FileSendRequest::~FileSendRequest() { store::wipe_texts(send_body); }

std::expected<SendUpload, ApiError> parse_send_upload(std::string_view text) {
  return api::decode_answer<SendUpload>(text, kUploadLayout, read_upload_field);
}

// A type in the upload answer comes first, then the form's own content type, then the guess; an
// empty type in the answer still wins.
std::string effective_content_type(const SendUpload& upload, std::string_view guessed) {
  if (upload.content_type) return *upload.content_type;
  if (auto field = api::form_content_type(upload.upload.fields)) return *field;
  return std::string(guessed);
}

std::expected<SendData, ApiError> create_file_send(const api::ApiClient& client, const crypto::SecretText& access_token,
                                                   std::string_view tenant, FileSendRequest request) {
  // The size must be read here, before the bytes are moved into the upload. nlohmann turns this
  // list of text-first pairs into an object.
  const json presign_body = {
      {"fileName", request.file_name}, {"size", request.bytes.size()}, {"contentType", request.guessed_content_type}};
  auto presigned = post_json(client, "/api/sends/file/presign", access_token, tenant, presign_body);
  if (!presigned) return std::unexpected(std::move(presigned.error()));
  auto upload = parse_send_upload(presigned->body);
  if (!upload) return std::unexpected(std::move(upload.error()));

  const std::string content_type = effective_content_type(*upload, request.guessed_content_type);
  // A failed upload returns before finalize, so no finalize request refers to it. request.bytes
  // must not be used after this move.
  if (auto posted = api::upload_blob(std::move(request.bytes), client, upload->upload, "o arquivo"); !posted) {
    return std::unexpected(std::move(posted.error()));
  }

  // A reference, not a copy, so the destructor covers the filled-in body. The keys below overwrite
  // those the caller set; operator[] turns a null body into an object but throws on a text, number
  // or array.
  json& body = request.send_body;
  body["sendId"] = upload->send_id;
  body["fileId"] = upload->file_id;
  body["s3Key"] = upload->s3_key;
  body["fileName"] = request.file_name;
  body["contentType"] = content_type;
  return send_answer(client, post_json(client, "/api/sends/file/finalize", access_token, tenant, body));
}

std::expected<SendData, ApiError> send_request_for_send(const api::ApiClient& client, api::Method method,
                                                        std::string_view path, const crypto::SecretText& access_token,
                                                        std::string_view tenant, const std::optional<json>& body) {
  api::HttpRequest request = api::build_api_request(client, method, path, access_token, tenant);
  if (body) api::set_json_body(request, *body);
  // The answer must be a Send: one without Id fails here even though the server accepted the
  // request.
  return send_answer(client, map_send_api_error(request));
}

}  // namespace tessary::clients
