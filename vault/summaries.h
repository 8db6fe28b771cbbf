#pragma once
// The rows of the vault list, opening only the fields a row shows.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "crypto/text_opener.h"
#include "store/cipher_summaries.h"
#include "store/records.h"
#include "vault/session.h"

namespace tessary::vault {

struct ItemSummary {
  std::string id;
  std::int64_t cipherType = 0;
  std::string name;
  std::optional<std::string> subtitle;
  bool favorite = false;
  bool reprompt = false;
  std::optional<std::string> folderId;
  std::optional<std::string> organizationId;
  std::vector<std::string> collectionIds;
  bool deleted = false;
  bool hasTotp = false;
  std::optional<std::string> host;
  store::SyncState syncState = store::SyncState::local;
  std::string revisionDate;
  bool canEdit = true;
};

// The summary of one row; none for a row pending deletion. Never fails.
[[nodiscard]] std::optional<ItemSummary> item_summary(const VaultSession& session, const store::CipherRecord& row);

// What one listing opens its rows' fields with, as decrypt_text opens them:
// one TextOpener for every field, and each organization's key looked up once.
class ListingOpener {
 public:
  explicit ListingOpener(const VaultSession& session) : session_(session) {}
  ListingOpener(const ListingOpener&) = delete;
  ListingOpener& operator=(const ListingOpener&) = delete;

  // The opened text, valid until the next call; none when it does not open.
  [[nodiscard]] std::optional<std::string_view> open(std::optional<std::string_view> org_id, std::string_view sealed);

 private:
  // The key held and unchanged; or a changed key (opened through the
  // session); or neither (the user key alone).
  struct OrgKey {
    std::optional<crypto::SymmetricKey> key;
    bool changed = false;
  };
  const OrgKey& org_key(std::string_view org_id);

  const VaultSession& session_;
  crypto::TextOpener opener_;
  std::map<std::string, OrgKey, std::less<>> orgs_;
  crypto::SecureBuffer held_;
};

// The same from a row read for the listing, into a summary that serves
// every row of the listing (its texts keep their storage); false, and the
// summary left as it was, for a row pending deletion.
[[nodiscard]] bool read_item_summary(ListingOpener& opener, const store::CipherSummaryRecord& row,
                                     ItemSummary& summary);

// One summary per row, in row order, without rows pending deletion. Never fails.
[[nodiscard]] std::vector<ItemSummary> item_summaries(const VaultSession& session,
                                                      const std::vector<store::CipherRecord>& rows);

// The web host of an address: http(s) only, user information, port and a
// leading "www." (exact case, repeated) removed, lower-cased; it must hold a dot.
[[nodiscard]] std::optional<std::string> login_host(std::string_view uri);
// The same into `host`, which is left empty when the address has none.
void login_host(std::string_view uri, std::string& host);

// Sorts summaries by name (full Unicode lower case, byte order, stable).
void sort_summaries(std::vector<ItemSummary>& summaries);

}  // namespace tessary::vault
