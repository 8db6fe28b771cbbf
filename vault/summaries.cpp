#include "vault/summaries.h"

#include "crypto/unicode.h"
#include "crypto/wipe.h"
#include "vault/name_order.h"

namespace tessary::vault {
namespace {

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

class FieldOpener {
 public:
  FieldOpener(const VaultSession& session, const std::optional<std::string>& org_id)
      : session_(session), org_id_(org_id) {}

  // A field counts only when present and not empty; one that does not open
  // reads as the placeholder.
  std::optional<std::string> open(const std::optional<std::string>& sealed) const {
    if (!sealed || sealed->empty()) return std::nullopt;
    auto opened = session_.decrypt_text(org_id_, *sealed);
    if (!opened) return std::string(kUndecryptable);
    return std::string(opened->view());
  }

 private:
  const VaultSession& session_;
  const std::optional<std::string>& org_id_;
};

std::optional<std::string> joined(std::optional<std::string> a, std::optional<std::string> b) {
  if (a && b) return *a + " " + *b;
  return a ? a : b;
}

// Only the last four digits are ever copied out of the opened number.
std::string masked_number(std::string_view number) {
  std::string last(4, ' ');
  std::size_t kept = 0;
  for (auto c = number.rbegin(); c != number.rend() && kept < 4; ++c) {
    if (*c >= '0' && *c <= '9') last[3 - kept++] = *c;
  }
  return "\u2022\u2022\u2022\u2022 " + last.substr(4 - kept);
}

std::optional<std::string> subtitle_of(const store::CipherData& data, const FieldOpener& open) {
  switch (data.type) {
    case 1: return data.login ? open.open(data.login->username) : std::nullopt;
    case 3: {
      if (!data.card) return std::nullopt;
      std::optional<std::string> number = open.open(data.card->number);
      std::optional<std::string> masked;
      if (number) {
        masked = masked_number(*number);
        crypto::wipe(*number);
      }
      return joined(open.open(data.card->brand), std::move(masked));
    }
    case 4:
      if (!data.identity) return std::nullopt;
      return joined(open.open(data.identity->first_name), open.open(data.identity->last_name));
    case 5: {
      if (!data.authenticator) return std::nullopt;
      auto account = open.open(data.authenticator->account_name);
      if (account && !account->empty()) return account;
      return open.open(data.authenticator->issuer);
    }
    default: return std::nullopt;
  }
}

std::optional<std::string> host_of(const store::CipherData& data, const FieldOpener& open) {
  if (data.type != 1 || !data.login) return std::nullopt;
  for (const auto& uri : data.login->uris) {
    const auto text = open.open(uri.uri);
    if (!text) continue;
    if (auto host = login_host(*text)) return host;
  }
  return std::nullopt;
}

bool has_totp(const store::CipherData& data) {
  if (data.type == 5) return true;
  return data.type == 1 && data.login && data.login->totp && !data.login->totp->empty();
}

}  // namespace

std::optional<std::string> login_host(std::string_view uri) {
  uri = crypto::trim_white_space(uri);
  const auto scheme_end = uri.find("://");
  if (scheme_end == std::string_view::npos) return std::nullopt;
  const std::string_view scheme = uri.substr(0, scheme_end);
  if (!equals_ignoring_ascii_case(scheme, "http") && !equals_ignoring_ascii_case(scheme, "https")) return std::nullopt;
  std::string_view host = uri.substr(scheme_end + 3);
  host = host.substr(0, host.find_first_of("/?#"));
  if (const auto at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
  host = host.substr(0, host.find(':'));
  host = crypto::trim_white_space(host);
  while (host.starts_with("www.")) host.remove_prefix(4);
  std::string lower = crypto::to_lower(host);
  if (lower.find('.') == std::string::npos) return std::nullopt;
  return lower;
}

std::optional<ItemSummary> item_summary(const VaultSession& session, const store::CipherRecord& row) {
  if (row.sync_state == store::SyncState::pending_delete) return std::nullopt;
  const FieldOpener open(session, row.organization_id);
  const store::CipherData& data = row.data;
  ItemSummary s;
  s.id = row.id;
  s.cipherType = data.type;
  auto name = session.decrypt_text(row.organization_id, data.name);
  s.name = name ? std::string(name->view()) : std::string(kUndecryptable);
  s.subtitle = subtitle_of(data, open);
  s.favorite = data.favorite;
  s.reprompt = data.reprompt != 0;
  s.folderId = row.folder_id;
  s.organizationId = row.organization_id;
  s.collectionIds = row.collection_ids;
  s.deleted = row.deleted_date.has_value();
  s.hasTotp = has_totp(data);
  s.host = host_of(data, open);
  s.syncState = row.sync_state;
  s.revisionDate = row.revision_date;
  s.canEdit = data.edit.value_or(true);
  return s;
}

std::vector<ItemSummary> item_summaries(const VaultSession& session, const std::vector<store::CipherRecord>& rows) {
  std::vector<ItemSummary> summaries;
  summaries.reserve(rows.size());
  for (const auto& row : rows) {
    if (auto s = item_summary(session, row)) summaries.push_back(std::move(*s));
  }
  return summaries;
}

void sort_summaries(std::vector<ItemSummary>& summaries) {
  sort_by_name(summaries, [](const ItemSummary& s) -> const std::string& { return s.name; });
}

}  // namespace tessary::vault
