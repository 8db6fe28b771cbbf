#include "vault/summaries.h"

#include <algorithm>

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
  FieldOpener(ListingOpener& opener, std::optional<std::string_view> org_id) : opener_(opener), org_id_(org_id) {}

  // The opened text, valid until the next opening; none when it does not open.
  std::optional<std::string_view> view(std::string_view sealed) const { return opener_.open(org_id_, sealed); }

  // A field counts only when present and not empty; one that does not open
  // reads as the placeholder. Valid until the next opening.
  std::optional<std::string_view> open(const std::optional<std::string_view>& sealed) const {
    if (!sealed || sealed->empty()) return std::nullopt;
    return view(*sealed).value_or(kUndecryptable);
  }

 private:
  ListingOpener& opener_;
  std::optional<std::string_view> org_id_;
};

// A text of the summary given its new value in the storage it has.
void set_text(std::optional<std::string>& slot, const std::optional<std::string_view>& text) {
  if (!text) {
    slot.reset();
  } else if (slot) {
    slot->assign(*text);
  } else {
    slot.emplace(*text);
  }
}

// " " and `text` after what `slot` holds, or `text` alone.
void append_joined(std::optional<std::string>& slot, std::string_view text) {
  if (!slot) {
    slot.emplace(text);
    return;
  }
  slot->push_back(' ');
  slot->append(text);
}

// Two fields joined by a space, or the one there; each is copied out before
// the next is opened.
void set_joined(std::optional<std::string>& slot, const FieldOpener& open, const std::optional<std::string_view>& a,
                const std::optional<std::string_view>& b) {
  set_text(slot, open.open(a));
  if (const auto second = open.open(b)) append_joined(slot, *second);
}

// Only the last four digits are ever copied out of the opened number.
void append_masked_number(std::string& out, std::string_view number) {
  char last[4];
  std::size_t kept = 0;
  for (auto c = number.rbegin(); c != number.rend() && kept < 4; ++c) {
    if (*c >= '0' && *c <= '9') last[3 - kept++] = *c;
  }
  out.append("\u2022\u2022\u2022\u2022 ");
  out.append(last + 4 - kept, kept);
}

void set_card_subtitle(std::optional<std::string>& slot, const store::CipherSummaryData::Card& card,
                       const FieldOpener& open) {
  set_text(slot, open.open(card.brand));
  if (!card.number || card.number->empty()) return;
  // The number is read in the opener's buffer, never copied whole.
  const auto number = open.view(*card.number).value_or(kUndecryptable);
  if (slot) slot->push_back(' ');
  else slot.emplace();
  append_masked_number(*slot, number);
}

void set_subtitle(std::optional<std::string>& slot, const store::CipherSummaryData& data, const FieldOpener& open) {
  switch (data.type) {
    case 1: return set_text(slot, data.login ? open.open(data.login->username) : std::nullopt);
    case 3: return data.card ? set_card_subtitle(slot, *data.card, open) : slot.reset();
    case 4:
      if (!data.identity) return slot.reset();
      return set_joined(slot, open, data.identity->first_name, data.identity->last_name);
    case 5: {
      if (!data.authenticator) return slot.reset();
      const auto account = open.open(data.authenticator->account_name);
      if (account && !account->empty()) return set_text(slot, account);
      return set_text(slot, open.open(data.authenticator->issuer));
    }
    default: return slot.reset();
  }
}

void set_host(std::optional<std::string>& slot, const store::CipherSummaryData& data, const FieldOpener& open) {
  if (data.type == 1 && data.login) {
    if (!slot) slot.emplace();
    for (const auto& uri : data.login_uris) {
      if (!uri || uri->empty()) continue;
      login_host(open.view(*uri).value_or(kUndecryptable), *slot);
      if (!slot->empty()) return;
    }
  }
  slot.reset();
}

bool has_totp(const store::CipherSummaryData& data) {
  if (data.type == 5) return true;
  return data.type == 1 && data.login && data.login->has_totp;
}

// The line of a row (a CipherRecord or a CipherSummaryRecord) from the listed
// members of its data, into a summary whose texts keep their storage.
template <class Row>
bool summarise(ListingOpener& opener, const Row& row, const store::CipherSummaryData& data, ItemSummary& s) {
  if (row.sync_state == store::SyncState::pending_delete) return false;
  const FieldOpener open(opener, row.organization_id);
  s.cipherType = data.type;
  s.name.assign(open.view(data.name).value_or(kUndecryptable));
  set_subtitle(s.subtitle, data, open);
  s.favorite = data.favorite;
  s.reprompt = data.reprompt != 0;
  s.deleted = row.deleted_date.has_value();
  s.hasTotp = has_totp(data);
  set_host(s.host, data, open);
  s.syncState = row.sync_state;
  s.canEdit = data.edit.value_or(true);
  s.id.assign(row.id);
  set_text(s.folderId, std::optional<std::string_view>(row.folder_id));
  set_text(s.organizationId, std::optional<std::string_view>(row.organization_id));
  s.collectionIds.resize(row.collection_ids.size());
  for (std::size_t i = 0; i < row.collection_ids.size(); ++i) s.collectionIds[i].assign(row.collection_ids[i]);
  s.revisionDate.assign(row.revision_date);
  return true;
}

}  // namespace

void login_host(std::string_view uri, std::string& host) {
  host.clear();
  uri = crypto::trim_white_space(uri);
  const auto scheme_end = uri.find("://");
  if (scheme_end == std::string_view::npos) return;
  const std::string_view scheme = uri.substr(0, scheme_end);
  if (!equals_ignoring_ascii_case(scheme, "http") && !equals_ignoring_ascii_case(scheme, "https")) return;
  std::string_view name = uri.substr(scheme_end + 3);
  // One pass over the address (find_first_of searches the three marks for each byte).
  name = name.substr(0, static_cast<std::size_t>(std::find_if(name.begin(), name.end(),
                                                              [](char c) { return c == '/' || c == '?' || c == '#'; }) -
                                                 name.begin()));
  if (const auto at = name.rfind('@'); at != std::string_view::npos) name.remove_prefix(at + 1);
  name = name.substr(0, name.find(':'));
  name = crypto::trim_white_space(name);
  while (name.starts_with("www.")) name.remove_prefix(4);
  crypto::append_lower(host, name);
  if (host.find('.') == std::string::npos) host.clear();
}

std::optional<std::string> login_host(std::string_view uri) {
  std::string host;
  login_host(uri, host);
  if (host.empty()) return std::nullopt;
  return host;
}

std::optional<std::string_view> ListingOpener::open(std::optional<std::string_view> org_id, std::string_view sealed) {
  const OrgKey* org = org_id ? &org_key(*org_id) : nullptr;
  if (org && org->changed) {
    // A key that changed on the server is opened as the session always does.
    auto opened = session_.decrypt_text(std::string(*org_id), sealed);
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

const ListingOpener::OrgKey& ListingOpener::org_key(std::string_view org_id) {
  if (const auto it = orgs_.find(org_id); it != orgs_.end()) return it->second;
  const std::string id(org_id);
  OrgKey found;
  if (auto key = session_.org_key(id)) {
    found.key = std::move(*key);
  } else {
    found.changed = session_.org_key_changed(id);
  }
  return orgs_.emplace(id, std::move(found)).first->second;
}

std::optional<ItemSummary> item_summary(const VaultSession& session, const store::CipherRecord& row) {
  ListingOpener opener(session);
  ItemSummary s;
  if (!summarise(opener, row, store::CipherSummaryData::of(row.data), s)) return std::nullopt;
  return s;
}

bool read_item_summary(ListingOpener& opener, const store::CipherSummaryRecord& row, ItemSummary& summary) {
  return summarise(opener, row, row.data, summary);
}

std::vector<ItemSummary> item_summaries(const VaultSession& session, const std::vector<store::CipherRecord>& rows) {
  ListingOpener opener(session);
  std::vector<ItemSummary> summaries;
  summaries.reserve(rows.size());
  for (const auto& row : rows) {
    ItemSummary s;
    if (summarise(opener, row, store::CipherSummaryData::of(row.data), s)) summaries.push_back(std::move(s));
  }
  return summaries;
}

void sort_summaries(std::vector<ItemSummary>& summaries) {
  sort_by_name(summaries, [](const ItemSummary& s) -> const std::string& { return s.name; });
}

}  // namespace tessary::vault
