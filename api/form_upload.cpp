/*
 * Reads storage upload targets from JSON, checks them and posts bytes to them as a multipart form.
 * The target comes from a server answer, so its address and fields pass check_upload_target before
 * a request is built. Those checks also carry the framing: multipart_frame writes names and values
 * without escaping and relies on them holding no quotes in names and no control characters.
 * upload_blob ties the steps together: check the target, settle the file's content type, draw a
 * boundary, frame the bytes, send.
 */
#include "api/form_upload.h"

#include <boost/url/parse.hpp>

#include <algorithm>
#include <array>

#include "api/input_checks.h"
#include "api/request.h"
#include "api/url_rules.h"
#include "crypto/unicode.h"

namespace tessary::api {
namespace {

using store::JsonKind;
using store::JsonResult;
using store::TextSlot;
using store::ValueSlot;

// The limits are inclusive: a 2048-byte address passes and 2049 bytes are refused. Exceeding
// max_content_type doesn't refuse the target; the file part then falls back to octet_stream.
constexpr std::size_t max_url_bytes = 2048;
constexpr std::size_t max_fields = 32;
constexpr std::size_t max_field_name = 128;
constexpr std::size_t max_field_value = 16384;
constexpr std::size_t max_content_type = 255;
constexpr std::string_view octet_stream = "application/octet-stream";

constexpr std::array<std::string_view, 2> target_keys{"url", "fields"};
constexpr store::StructLayout target_layout{"struct FormUpload", target_keys, 0b11};

bool is_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Reads the fields straight from the text, one key and value at a time; an empty key result marks
// the end of the object. A value that read_text rejects fails the whole map.
JsonResult<FormFields> read_fields(TextSlot slot) {
  auto& reader = slot.reader;
  auto kind = reader.peek_kind();
  if (!kind) return std::unexpected(kind.error());
  if (*kind != JsonKind::object) return std::unexpected(reader.invalid_type("a map"));
  if (auto r = reader.begin_object(); !r) return std::unexpected(r.error());
  FormFields fields;
  while (true) {
    auto key = reader.next_key();
    if (!key) return std::unexpected(key.error());
    if (!*key) return fields;
    std::string name(**key);
    auto value = store::read_text(slot);
    if (!value) return std::unexpected(value.error());
    // insert_or_assign lets the later of two equal names win; a plain insert would keep the first.
    fields.insert_or_assign(std::move(name), std::move(*value));
  }
}

// The same reading for an already parsed JSON value, with the error text put together by hand
// because there is no reader to supply it.
JsonResult<FormFields> read_fields(ValueSlot slot) {
  if (!slot.value.is_object()) {
    return std::unexpected(
        store::JsonError{"invalid type: " + store::describe_json_value(slot.value) + ", expected a map"});
  }
  FormFields fields;
  for (auto& [name, value] : slot.value.items()) {
    auto text = store::read_text(ValueSlot{value});
    if (!text) return std::unexpected(text.error());
    fields.insert_or_assign(name, std::move(*text));
  }
  return fields;
}

// One body serves both slot types: the type of the slot selects the matching read_fields overload.
// Index 0 is "url" and the other is "fields", as ordered in target_keys.
template <class Slot>
JsonResult<FormUpload> read_target(Slot slot) {
  return store::read_struct<FormUpload>(slot, target_layout, [](FormUpload& t, std::size_t index, Slot value) {
    if (index == 0) return store::assign(t.url, store::read_text(value));
    return store::assign(t.fields, read_fields(value));
  });
}

bool has_space_or_control(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    // next_code_point moves pos forward. Text it can't decode counts as a hit, so malformed input
    // is refused rather than skipped.
    auto c = next_code_point(text, pos);
    if (!c || crypto::is_white_space(*c) || is_control_character(*c)) return true;
  }
  return false;
}

bool url_allowed(std::string_view url, bool allow_loopback_http) {
  if (url.size() > max_url_bytes || has_space_or_control(url)) return false;
  if (url.find_first_of("?#") != std::string_view::npos) return false;
  auto parsed = boost::urls::parse_absolute_uri(url);
  if (!parsed || parsed->has_userinfo() || parsed->has_query() || parsed->has_fragment()) return false;
  if (!parsed->has_authority() || parsed->encoded_host().empty()) return false;
  return check_server_url(url, allow_loopback_http).has_value();
}

// "file" in any case is reserved for the part that multipart_frame adds itself. The narrow
// character set keeps quotes and line breaks out of the name="..." header, where the name is
// written unescaped.
bool field_name_allowed(std::string_view name) {
  return !name.empty() && name.size() <= max_field_name && !ascii_iequals(name, "file") &&
         std::all_of(name.begin(), name.end(), [](char c) { return is_alnum(c) || c == '-' || c == '_'; });
}

// Values may hold non-ASCII text but no control characters, so a value can't start a new line
// within the form.
bool field_value_allowed(std::string_view value) {
  if (value.size() > max_field_value) return false;
  std::size_t pos = 0;
  while (pos < value.size()) {
    auto c = next_code_point(value, pos);
    if (!c || is_control_character(*c)) return false;
  }
  return true;
}

bool fields_allowed(const FormFields& fields) {
  // The name is compared exactly here: a form with "Key" but no "key" is refused.
  if (fields.size() > max_fields || !fields.contains("key")) return false;
  return std::all_of(fields.begin(), fields.end(), [](const auto& field) {
    return field_name_allowed(field.first) && field_value_allowed(field.second);
  });
}

bool restricted_name(std::string_view text) {
  constexpr std::string_view extra = "!#$&-^_.+";
  return !text.empty() && std::all_of(text.begin(), text.end(),
                                      [&](char c) { return is_alnum(c) || extra.find(c) != std::string_view::npos; });
}

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Judges only the part before the first ';', plus the length and printable ASCII of the whole.
// "text/plain; charset=utf-8" is judged by "text/plain". "image/" fails on its empty subtype, and
// "a/b/c" fails because '/' isn't allowed in the subtype "b/c". The parameters are left to
// parameters_well_formed.
bool plain_media_type(std::string_view value) {
  if (value.size() > max_content_type) return false;
  if (!std::all_of(value.begin(), value.end(), [](char c) { return c >= 0x20 && c <= 0x7E; })) return false;
  std::string_view essence = trim_blanks(value.substr(0, value.find(';')));
  auto slash = essence.find('/');
  if (slash == std::string_view::npos) return false;
  return restricted_name(essence.substr(0, slash)) && restricted_name(essence.substr(slash + 1));
}

bool is_tchar(char c) {
  constexpr std::string_view extra = "!#$%&'*+-.^_`|~";
  return is_alnum(c) || extra.find(c) != std::string_view::npos;
}

std::size_t skip_token(std::string_view text, std::size_t pos) {
  while (pos < text.size() && is_tchar(text[pos])) ++pos;
  return pos;
}

std::size_t skip_blanks(std::string_view text, std::size_t pos) {
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  return pos;
}

// Parameters after the essence: *( OWS ";" OWS [ token "=" ( token / quoted-string ) ] ).
bool parameters_well_formed(std::string_view params) {
  // For "; charset=utf-8" the ';' is at 0, the name runs from 2 to 9, where '=' stands, and the
  // value from 10 to 15, the end, so the next round returns true.
  std::size_t pos = 0;
  while (true) {
    pos = skip_blanks(params, pos);
    if (pos == params.size()) return true;
    if (params[pos] != ';') return false;
    pos = skip_blanks(params, pos + 1);
    // An empty parameter is allowed, so a trailing ";" or ";;" passes.
    if (pos == params.size() || params[pos] == ';') continue;
    std::size_t name_end = skip_token(params, pos);
    // No blanks may surround '=': "; a =b" fails because the name ends at a blank.
    if (name_end == pos || name_end == params.size() || params[name_end] != '=') return false;
    pos = name_end + 1;
    if (pos < params.size() && params[pos] == '"') {
      ++pos;
      while (pos < params.size() && params[pos] != '"') pos += params[pos] == '\\' ? 2 : 1;
      // A backslash skips two bytes, so text ending in one can carry pos past the end; hence >=
      // and not ==. Getting here without a closing quote means the string is unterminated.
      if (pos >= params.size()) return false;
      ++pos;
    } else {
      std::size_t value_end = skip_token(params, pos);
      if (value_end == pos) return false;
      pos = value_end;
    }
  }
}

// Leaves the Content-Disposition line open, so the caller must end it: field parts add a blank
// line, the file part first adds a filename and its type.
void append_part_head(std::string& out, std::string_view boundary, std::string_view name) {
  out.append("--").append(boundary).append("\r\n");
  out.append("Content-Disposition: form-data; name=\"").append(name).append("\"");
}

}  // namespace

JsonResult<FormUpload> read_form_upload(TextSlot slot) { return read_target(slot); }
JsonResult<FormUpload> read_form_upload(ValueSlot slot) { return read_target(slot); }

std::optional<std::string> form_content_type(const FormFields& fields) {
  // The map is in byte order, so with both "Content-Type" and "content-type" present the
  // capitalised one is returned.
  for (const auto& [name, value] : fields) {
    if (ascii_iequals(name, "content-type")) return value;
  }
  return std::nullopt;
}

ApiError upload_target_invalid_error() {
  return ApiError::status(502, "UPLOAD_TARGET_INVALID",
                          "O servidor devolveu um destino de envio inválido para o armazenamento");
}

std::expected<std::string, ApiError> check_upload_target(const FormUpload& target, bool allow_loopback_http) {
  if (!url_allowed(target.url, allow_loopback_http) || !fields_allowed(target.fields)) {
    return std::unexpected(upload_target_invalid_error());
  }
  // url_allowed has already had this same call succeed, so value() holds a result here.
  return check_server_url(target.url, allow_loopback_http).value();
}

// Two kinds of bad type end differently. "image" has no subtype and quietly becomes
// application/octet-stream, while "image/png; q" has a sound essence but a parameter without '=',
// so the whole target is refused.
std::expected<std::string, ApiError> file_content_type(const FormFields& fields) {
  auto declared = form_content_type(fields);
  if (!declared || !plain_media_type(*declared)) return std::string(octet_stream);
  std::string_view value = *declared;
  auto semicolon = value.find(';');
  if (semicolon != std::string_view::npos && !parameters_well_formed(value.substr(semicolon))) {
    return std::unexpected(upload_target_invalid_error());
  }
  return *declared;
}

// The 32 bytes become 64 hex digits with a '-' before bytes 8, 16 and 24, 67 characters in all,
// which stays within the 70 that multipart permits. Nothing searches the payload for the boundary;
// its randomness is what keeps the two apart.
std::expected<std::string, ApiError> new_form_boundary(crypto::RandomSource& random) {
  std::array<std::uint8_t, 32> bytes{};
  if (!random.fill(bytes)) return std::unexpected(ApiError::network("fonte aleatória indisponível"));
  static constexpr char hex[] = "0123456789abcdef";
  std::string boundary;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0 && i % 8 == 0) boundary.push_back('-');
    boundary.push_back(hex[bytes[i] >> 4]);
    boundary.push_back(hex[bytes[i] & 0x0F]);
  }
  return boundary;
}

MultipartFrame multipart_frame(const FormFields& fields, std::string_view content_type, std::string_view boundary) {
  MultipartFrame frame;
  for (const auto& [name, value] : fields) {
    append_part_head(frame.head, boundary, name);
    frame.head.append("\r\n\r\n").append(value).append("\r\n");
  }
  append_part_head(frame.head, boundary, "file");
  frame.head.append("; filename=\"blob\"\r\nContent-Type: ").append(content_type).append("\r\n\r\n");
  // The leading line break belongs to the closing delimiter, not to the file, so the stored bytes
  // match the ones given.
  frame.tail.append("\r\n--").append(boundary).append("--\r\n");
  return frame;
}

// The request is put together by hand instead of with the account server's request builders, which
// keeps the token and tenant out of it. The bytes are taken by value and moved into the body.
std::expected<void, ApiError> upload_blob(std::string bytes, const ApiClient& client, const FormUpload& target,
                                          std::string_view label, crypto::RandomSource& random) {
  auto protocol = check_upload_target(target, client.loopback_http());
  if (!protocol) return std::unexpected(protocol.error());
  auto content_type = file_content_type(target.fields);
  if (!content_type) return std::unexpected(content_type.error());
  auto boundary = new_form_boundary(random);
  if (!boundary) return std::unexpected(boundary.error());

  MultipartFrame frame = multipart_frame(target.fields, *content_type, *boundary);
  HttpRequest request;
  request.client = client.http_handle();
  request.method = Method::Post;
  request.url = target.url;
  request.protocol = *protocol;
  request.idle_bounded = true;
  request.add_header("Content-Type", "multipart/form-data; boundary=" + *boundary);
  // The three parts form one body in this order. The head ends with the blank line after the
  // file's headers, so the bytes must follow it directly.
  request.body_parts.push_back(std::move(frame.head));
  request.body_parts.push_back(std::move(bytes));
  request.body_parts.push_back(std::move(frame.tail));

  auto response = send_request(request);
  if (!response) return std::unexpected(response.error());
  // The storage's own answer body isn't passed on; the error keeps just the status, as in "Falha
  // ao enviar o anexo para o armazenamento (403)".
  if (response->success()) return {};
  return std::unexpected(ApiError::status(
      response->status, "UPLOAD_FAILED",
      "Falha ao enviar " + std::string(label) + " para o armazenamento (" + std::to_string(response->status) + ")"));
}

}  // namespace tessary::api
