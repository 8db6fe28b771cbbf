#include "vault/summaries.h"

#include <type_traits>

#include "crypto/unicode.h"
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

// The fields of one item, opened through the listing's opener.
class FieldOpener {
 public:
  FieldOpener(ListingOpener& opener, const std::optional<std::string>& org_id) : opener_(opener), org_id_(org_id) {}

  // The opened text, valid until the next opening; none when it does not open.
  std::optional<std::string_view> view(std::string_view sealed) const { return opener_.open(org_id_, sealed); }

  // A field counts only when present and not empty; one that does not open
  // reads as the placeholder.
  std::optional<std::string> open(const std::optional<std::string>& sealed) const {
    if (!sealed || sealed->empty()) return std::nullopt;
    return std::string(view(*sealed).value_or(kUndecryptable));
  }

 private:
  ListingOpener& opener_;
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

std::optional<std::string> card_subtitle(const store::CipherSummaryData::Card& card, const FieldOpener& open) {
  std::optional<std::string> masked;
  if (card.number && !card.number->empty()) {
    // The number is read in the opener's buffer, never copied whole.
    masked = masked_number(open.view(*card.number).value_or(kUndecryptable));
  }
  return joined(open.open(card.brand), std::move(masked));
}

std::optional<std::string> subtitle_of(const store::CipherSummaryData& data, const FieldOpener& open) {
  switch (data.type) {
    case 1: return data.login ? open.open(data.login->username) : std::nullopt;
    case 3: return data.card ? card_subtitle(*data.card, open) : std::nullopt;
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

std::optional<std::string> host_of(const store::CipherSummaryData& data, const FieldOpener& open) {
  if (data.type != 1 || !data.login) return std::nullopt;
  for (const auto& uri : data.login->uris) {
    if (!uri || uri->empty()) continue;
    const auto text = open.view(*uri).value_or(kUndecryptable);
    if (auto host = login_host(text)) return host;
  }
  return std::nullopt;
}

bool has_totp(const store::CipherSummaryData& data) {
  if (data.type == 5) return true;
  return data.type == 1 && data.login && data.login->has_totp;
}

// A member of the row: moved out of a row given to be used up, else copied.
template <class Row, class T>
T take(T& member) {
  if constexpr (std::is_const_v<std::remove_reference_t<Row>>) {
    return member;
  } else {
    return std::move(member);
  }
}

// The line of a row (a CipherRecord or a CipherSummaryRecord) from the listed
// members of its data.
template <class Row>
std::optional<ItemSummary> summarise(ListingOpener& opener, Row& row, const store::CipherSummaryData& data) {
  if (row.sync_state == store::SyncState::pending_delete) return std::nullopt;
  const FieldOpener open(opener, row.organization_id);
  ItemSummary s;
  s.cipherType = data.type;
  s.name = std::string(open.view(data.name).value_or(kUndecryptable));
  s.subtitle = subtitle_of(data, open);
  s.favorite = data.favorite;
  s.reprompt = data.reprompt != 0;
  s.deleted = row.deleted_date.has_value();
  s.hasTotp = has_totp(data);
  s.host = host_of(data, open);
  s.syncState = row.sync_state;
  s.canEdit = data.edit.value_or(true);
  s.id = take<Row>(row.id);
  s.folderId = take<Row>(row.folder_id);
  s.organizationId = take<Row>(row.organization_id);
  s.collectionIds = take<Row>(row.collection_ids);
  s.revisionDate = take<Row>(row.revision_date);
  return s;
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

std::optional<std::string_view> ListingOpener::open(const std::optional<std::string>& org_id, std::string_view sealed) {
  const OrgKey* org = org_id ? &org_key(*org_id) : nullptr;
  if (org && org->changed) {
    // A key that changed on the server is opened as the session always does.
    auto opened = session_.decrypt_text(org_id, sealed);
    if (!opened) return std::nullopt;
    held_ = std::move(*opened);
    return held_.view();
  }
  if (org && org->key) {
    if (auto opened = opener_.open(sealed, *org->key)) return *opened;
  }
  auto opened = opener_.open(sealed, session_.user_key());
  if (!opened) return std::nullopt;
  return *opened;
}

const ListingOpener::OrgKey& ListingOpener::org_key(const std::string& org_id) {
  if (const auto it = orgs_.find(org_id); it != orgs_.end()) return it->second;
  OrgKey found;
  if (auto key = session_.org_key(org_id)) {
    found.key = std::move(*key);
  } else {
    found.changed = session_.org_key_changed(org_id);
  }
  return orgs_.emplace(org_id, std::move(found)).first->second;
}

std::optional<ItemSummary> item_summary(const VaultSession& session, const store::CipherRecord& row) {
  ListingOpener opener(session);
  return summarise(opener, row, store::CipherSummaryData::of(row.data));
}

std::optional<ItemSummary> item_summary(ListingOpener& opener, store::CipherSummaryRecord&& row) {
  return summarise<store::CipherSummaryRecord>(opener, row, row.data);
}

std::vector<ItemSummary> item_summaries(const VaultSession& session, const std::vector<store::CipherRecord>& rows) {
  ListingOpener opener(session);
  std::vector<ItemSummary> summaries;
  summaries.reserve(rows.size());
  for (const auto& row : rows) {
    if (auto s = summarise(opener, row, store::CipherSummaryData::of(row.data))) {
      summaries.push_back(std::move(*s));
    }
  }
  return summaries;
}

void sort_summaries(std::vector<ItemSummary>& summaries) {
  sort_by_name(summaries, [](const ItemSummary& s) -> const std::string& { return s.name; });
}

}  // namespace tessary::vault
