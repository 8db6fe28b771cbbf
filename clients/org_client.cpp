/*
 * Sends organization requests with refusals reworded, reads their answers, and sorts enrolment
 * candidates into accepted and refused. map_org_api_error sends, checks the status and passes a
 * failed check through translate_org_refusal; the JSON readers then work on the answer it returns.
 * verify_org_public_key stands apart: it takes an answer already read as JSON and compares it with
 * the local records and the session's key state. Nothing is kept between calls.
 */
#include "clients/org_client.h"

#include <utility>

#include "api/input_checks.h"
#include "api/request.h"

namespace tessary::clients {
namespace {

constexpr std::string_view kOrgGoneText = "Não encontrada (talvez já tenha sido excluída em outro dispositivo)";

// A missing member, a wrong kind and a non-object element give the empty text, so a malformed
// candidate is still screened instead of raising an exception.
std::string org_string_member(const nlohmann::json& element, const char* key) {
  if (!element.is_object()) return {};
  const auto found = element.find(key);
  if (found == element.end() || !found->is_string()) return {};
  return found->get<std::string>();
}

std::string org_ascii_lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The 403 texts are matched whole and case-sensitively; the server's code stays.
api::ApiError translate_org_refusal(api::ApiError error) {
  if (error.is(api::ApiError::Kind::NotFound))
    return api::ApiError::status(404, "NOT_FOUND", std::string(kOrgGoneText));
  if (error.is(api::ApiError::Kind::Status) && error.http_status() == 403) {
    if (error.detail() == "Owner role required") {
      return api::ApiError::status(403, error.code(), "Só o Owner da organização pode fazer isso");
    }
    if (error.detail() == "Insufficient permissions") {
      return api::ApiError::status(
          403, error.code(),
          "Seu papel não permite esta ação (é preciso ser Owner ou Admin da organização e do workspace)");
    }
  }
  return error;
}

}  // namespace

std::expected<api::HttpResponse, api::ApiError> map_org_api_error(const api::HttpRequest& request) {
  auto sent = api::send_request(request);
  // A failed send keeps its own error; only a failed status check is reworded.
  if (!sent) return std::unexpected(std::move(sent.error()));
  auto checked = api::check_status(std::move(*sent));
  if (!checked) return std::unexpected(translate_org_refusal(std::move(checked.error())));
  return std::move(*checked);
}

std::expected<nlohmann::json, api::ApiError> read_org_json(const api::HttpResponse& response) {
  return api::read_json(response);
}

std::expected<std::string, api::ApiError> read_org_id(const nlohmann::json& answer) {
  if (answer.is_object()) {
    const auto found = answer.find("Id");
    if (found != answer.end() && found->is_string()) return found->get<std::string>();
  }
  return std::unexpected(api::ApiError::decode("resposta sem Id"));
}

// The view points into value, which must outlive it; a temporary JSON would leave it dangling.
std::optional<std::string_view> json_string_field(const nlohmann::json& value, std::string_view key) {
  const auto non_empty = [](const nlohmann::json& member) -> std::optional<std::string_view> {
    if (!member.is_string()) return std::nullopt;
    const auto& text = member.get_ref<const std::string&>();
    if (text.empty()) return std::nullopt;
    return std::string_view(text);
  };
  if (value.is_object()) {
    const auto found = value.find(key);
    // A member found here decides alone: {"k": "", "data": {"k": "x"}} gives none for k, not "x".
    if (found != value.end()) return non_empty(*found);
    const auto data = value.find("data");
    if (data != value.end() && data->is_object()) {
      const auto inner = data->find(key);
      if (inner != data->end()) return non_empty(*inner);
    }
  }
  return std::nullopt;
}

EnrolmentCheck verify_org_public_key(const vault::VaultSession& session,
                                     const std::vector<store::OrganizationRecord>& organizations,
                                     const nlohmann::json& answer) {
  EnrolmentCheck check;
  if (!answer.is_object()) return check;
  const auto data = answer.find("data");
  // Both lists stay empty here, just as for an empty data array.
  if (data == answer.end() || !data->is_array()) return check;

  for (const auto& element : *data) {
    std::string org_id = org_string_member(element, "OrgId");
    std::string public_key = org_string_member(element, "OrgPublicKey");
    // Copies org_id as it stands at the call, so refusals must come before the move at the end of
    // the loop body.
    const auto refuse = [&](const char* reason) { check.refused.push_back({org_id, reason}); };
    if (!api::is_canonical_uuid(org_id)) {
      refuse("identificador inválido");
      continue;
    }
    if (public_key.empty()) {
      refuse("sem chave pública");
      continue;
    }
    const store::OrganizationRecord* local = nullptr;
    for (const auto& org : organizations) {
      if (org.id.size() == 36 && api::ascii_iequals(org.id, org_id)) {
        local = &org;
        break;
      }
    }
    if (local == nullptr) {
      refuse("organização desconhecida neste cofre");
      continue;
    }
    if (local->status != 2) {
      refuse("membro ainda não confirmado na organização");
      continue;
    }
    // The changed key is tested before the missing one, so an organization with both gets this
    // reason. The session is asked with the local record's id, whose letter case may differ from
    // the server's.
    if (session.org_key_changed(local->id)) {
      refuse("a chave da organização mudou no servidor");
      continue;
    }
    if (!session.has_org_key(local->id)) {
      refuse("chave da organização indisponível");
      continue;
    }
    // Repeated candidates are not merged: two entries with the same id that pass give two accepted
    // ones.
    check.accepted.push_back({org_ascii_lower(std::move(org_id)), std::move(public_key)});
  }
  return check;
}

}  // namespace tessary::clients
