/*
 * Uploads and deletes item attachments through the account server. An upload runs in three
 * dependent steps: presign yields a storage target, the bytes go to that target, and finalize
 * reports the result and yields the attachment's id. Requests to the account server pass through
 * send_attachment_request, which checks the status and rewords some errors for attachments. The
 * storage post goes through upload_blob instead and keeps its own error texts. The first failure
 * ends the sequence, so finalize is sent only after the bytes were accepted.
 */
#include "api/attachments.h"

#include <array>

#include "api/decode.h"
#include "api/input_checks.h"
#include "api/request.h"
#include "store/models/json_struct_reader.h"
#include "store/models/json_writer.h"

namespace tessary::api {
namespace {

using store::TextSlot;

constexpr std::array<std::string_view, 4> presign_keys{"attachmentId", "s3Key", "upload", "contentType"};
// The mask has one bit per key, lowest bit first: the first three are set, while the bit of
// contentType is clear, in line with its optional member.
constexpr store::StructLayout presign_layout{"struct Presign", presign_keys, 0b0111};

// The index is the key's position in presign_keys, so the array, the mask and these cases must
// change together.
store::JsonResult<void> read_presign_field(Presign& p, std::size_t index, TextSlot slot) {
  using store::assign;
  switch (index) {
    case 0: return assign(p.attachment_id, store::read_text(slot));
    case 1: return assign(p.s3_key, store::read_text(slot));
    case 2: return assign(p.upload, read_form_upload(slot));
    default: return assign(p.content_type, store::read_opt_text(slot));
  }
}

// Expects an error that check_status has already sorted by kind. A NotFound leaves here as a
// Status error with 404, so callers further up can't detect it with is(Kind::NotFound).
ApiError attachment_wording(ApiError error) {
  if (error.is(ApiError::Kind::NotFound)) {
    return ApiError::status(404, "NOT_FOUND",
                            "Anexo indisponível: só quem criou o item gerencia os anexos dele "
                            "(ou o item foi excluído)");
  }
  if (!error.is(ApiError::Kind::Status)) return error;
  // Matches the server's exact English text; a 403 with another message keeps that message.
  if (error.http_status() == 403 && error.detail() == "Insufficient permissions") {
    return ApiError::status(403, error.code(), "Seu papel no workspace não permite alterar anexos");
  }
  if (error.http_status() == 410) {
    return ApiError::status(410, error.code(), "Este anexo é de um registro antigo e não está mais no armazenamento");
  }
  return error;
}

// The key is matched with its capital I: {"Id":"x"} gives x, while {"id":"x"}, a numeric Id or a
// body that isn't an object gives a Decode error.
std::expected<std::string, ApiError> finalized_id(const HttpResponse& response) {
  auto value = read_json(response);
  if (!value) return std::unexpected(value.error());
  if (!value->is_object()) return std::unexpected(ApiError::decode("anexo sem Id"));
  auto id = value->find("Id");
  if (id == value->end() || !id->is_string()) return std::unexpected(ApiError::decode("anexo sem Id"));
  return id->get<std::string>();
}

std::expected<HttpResponse, ApiError> post_json(const ApiClient& client, const crypto::SecretText& token,
                                                std::string_view tenant, const std::string& path, std::string body) {
  HttpRequest request = build_api_request(client, Method::Post, path, token, tenant);
  set_json_body_text(request, std::move(body));
  return send_attachment_request(request);
}

}  // namespace

std::expected<Presign, ApiError> parse_presign(std::string_view text) {
  return decode_answer<Presign>(text, presign_layout, read_presign_field);
}

ApiError download_too_large_error() {
  return ApiError::status(413, "DOWNLOAD_TOO_LARGE", "O anexo é maior que o limite de 100 MB");
}

void limit_attachment_download(HttpRequest& request, std::size_t limit) {
  request.max_response_bytes = limit;
  request.too_large_error = download_too_large_error();
}

std::expected<HttpResponse, ApiError> send_attachment_request(const HttpRequest& request) {
  auto response = send_request(request);
  if (!response) return std::unexpected(response.error());
  // From here a bad status is an error too, so callers of this function need no status test of
  // their own.
  auto checked = check_status(std::move(*response));
  if (!checked) return std::unexpected(attachment_wording(checked.error()));
  return checked;
}

// The declared type is fixed because the bytes are sealed, whatever the file was. For "a.txt" and
// 5 the body is {"contentType":"application/octet-stream","fileName":"a.txt","size":5}.
std::string presign_body(std::string_view file_name, std::size_t size) {
  std::string out;
  store::JsonWriter w(out);
  w.begin_object();
  w.key("contentType");
  w.string("application/octet-stream");
  w.key("fileName");
  w.string(file_name);
  w.key("size");
  w.u64(size);
  w.end_object();
  return out;
}

// attachmentId and s3Key are echoed from the presign answer, which ties this call to the upload it
// announced.
std::string finalize_body(const Presign& presign, std::string_view content_type, std::string_view file_name,
                          std::string_view attachment_key) {
  std::string out;
  store::JsonWriter w(out);
  w.begin_object();
  w.key("attachmentId");
  w.string(presign.attachment_id);
  w.key("contentType");
  w.string(content_type);
  w.key("fileName");
  w.string(file_name);
  w.key("key");
  w.string(attachment_key);
  w.key("s3Key");
  w.string(presign.s3_key);
  w.end_object();
  return out;
}

std::string finalize_content_type(const Presign& presign) {
  // Presence decides, not content: an empty contentType in the presign answer is returned as it is
  // and the form isn't consulted.
  if (presign.content_type) return *presign.content_type;
  if (auto field = form_content_type(presign.upload.fields)) return *field;
  return "application/octet-stream";
}

std::expected<std::string, ApiError> upload_attachment(const ApiClient& client, const crypto::SecretText& access_token,
                                                       std::string_view tenant, AttachmentUpload upload) {
  // The id becomes part of the request path, so it is parsed before the path is built, and the
  // parsed form is what goes in.
  auto id = parse_id(upload.cipher_id);
  if (!id) return std::unexpected(id.error());
  const std::string base = "/api/ciphers/" + *id + "/attachment/";

  // The size must be read here, while upload.bytes still holds the data; the storage step below
  // moves it away.
  auto presigned =
      post_json(client, access_token, tenant, base + "presign", presign_body(upload.file_name, upload.bytes.size()));
  if (!presigned) return std::unexpected(presigned.error());
  auto presign = parse_presign(presigned->body);
  if (!presign) return std::unexpected(presign.error());

  const std::string content_type = finalize_content_type(*presign);
  // Errors from storage bypass attachment_wording, so a 403 from the target stays "UPLOAD_FAILED"
  // and isn't taken for a missing workspace role.
  auto posted = upload_blob(std::move(upload.bytes), client, presign->upload, "o anexo");
  if (!posted) return std::unexpected(posted.error());

  auto finalized = post_json(client, access_token, tenant, base + "finalize",
                             finalize_body(*presign, content_type, upload.file_name, upload.attachment_key));
  if (!finalized) return std::unexpected(finalized.error());
  return finalized_id(*finalized);
}

std::expected<void, ApiError> delete_remote_attachment(const ApiClient& client, const crypto::SecretText& access_token,
                                                       std::string_view tenant, std::string_view cipher_id,
                                                       std::string_view attachment_id) {
  // Both ids are parsed before the request is built, so a malformed attachment id also sends
  // nothing.
  auto item = parse_id(cipher_id);
  if (!item) return std::unexpected(item.error());
  auto attachment = parse_id(attachment_id);
  if (!attachment) return std::unexpected(attachment.error());
  std::string path = "/api/ciphers/" + *item + "/attachment/" + *attachment;
  auto response = send_attachment_request(build_api_request(client, Method::Delete, path, access_token, tenant));
  if (!response) return std::unexpected(response.error());
  return {};
}

// Errors of other kinds concern one row. That includes a 404 or 410, which attachment_wording
// delivers as Status, and a storage refusal from upload_blob.
bool stops_attachment_pass(const ApiError& error) {
  return error.is(ApiError::Kind::Unauthorized) || error.is(ApiError::Kind::Network);
}

}  // namespace tessary::api
