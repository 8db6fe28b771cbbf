/*
 * Carries out the changes made to vault items: create, update, trash, restore, delete and
 * duplicate. Input runs through validate, then prepare_valid_row, which settles the vault and
 * collections, records the former password, seals the texts and sets the sync state; save_row
 * writes the row and returns it decrypted. Update, trash, restore, delete and duplicate go through
 * editable, which refuses missing and read-only rows. Stored texts that do not open block an
 * update or a duplicate, so that the placeholder is not saved in place of the real text. State
 * lives in the store and the session; nothing is kept here.
 */
#include <limits>

#include "crypto/unicode.h"
#include "crypto/wipe.h"
#include "store/clock.h"
#include "store/sync_writes.h"
#include "vault/collections.h"
#include "vault/ids.h"
#include "vault/items.h"
#include "vault/totp.h"

namespace tessary::vault {
namespace {

constexpr std::string_view kReadOnly = "Este item está numa coleção somente leitura para você";
constexpr std::string_view kReadOnlyWhy = ": não pode ser alterado, movido nem excluído";
constexpr std::string_view kOrgItemStays =
    "Um item de organização não volta para o cofre pessoal nem muda de organização — duplique-o se precisar";
constexpr std::string_view kAttachmentsStay =
    "Itens com anexos não podem mudar de cofre — remova os anexos ou mova pelo cofre web";
constexpr std::string_view kPasswordDoesNotOpen =
    "Este item tem uma senha que não abre neste computador e não pode ser salvo";
constexpr std::string_view kFieldsDoNotOpen =
    "Este item tem campos que não abrem neste computador e não pode ser salvo";

bool is_blank(const std::optional<crypto::SecretText>& text) {
  return !text || crypto::trim_white_space(*text).empty();
}

// Maps an empty id to absent, so an empty organizationId means the personal vault and an empty
// folderId no folder.
std::optional<std::string> non_empty(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  return text;
}

// An opened text from a plain std::string that is wiped right after.
std::optional<crypto::SecretText> take_text(std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::optional<crypto::SecretText> out(std::in_place, *text);
  // SecretText has its own copy by now; the plain one is overwritten so that the secret does not
  // linger in ordinary memory. The optional itself stays set.
  crypto::wipe(*text);
  return out;
}

std::expected<void, VaultError> normalise_authenticator(store::OpenedCipherData& data) {
  // A blank secret is let through here, because has_required_part refuses it with its own message.
  if (data.type != 5 || !data.authenticator || is_blank(data.authenticator->totp)) return {};
  store::OpenedAuthenticatorData& auth = *data.authenticator;
  auto params = parse_authenticator(auth);
  if (!params) return std::unexpected(params.error());
  // Storing the decoded secret as base32 gives all accepted spellings one form, with algorithm,
  // digits and period written out next to it.
  std::optional<std::string> secret = base32_encode(params->secret.span());
  auth.totp = take_text(secret);
  // An issuer or account name given in its own field wins; the parsed one only fills a blank.
  if (is_blank(auth.issuer)) auth.issuer = take_text(params->issuer);
  if (is_blank(auth.account_name)) auth.account_name = take_text(params->account_name);
  auth.algorithm = std::string(totp_algorithm_name(params->algorithm));
  auth.digits = static_cast<std::int64_t>(params->digits);
  auth.period = static_cast<std::int64_t>(params->period);
  return {};
}

// Each type number needs its matching part. Type 2 passes without a look because validate has
// filled in its secure_note, and an unknown number is refused.
bool has_required_part(const store::OpenedCipherData& data) {
  switch (data.type) {
    case 1: return data.login.has_value();
    case 2: return true;
    case 3: return data.card.has_value();
    case 4: return data.identity.has_value();
    case 5: return data.authenticator.has_value() && !is_blank(data.authenticator->totp);
    default: return false;
  }
}

// Checks the input and also rewrites it, so callers must go on with the same object. Normalising
// runs first, so a bad TOTP secret in a type 5 item is reported before a missing name.
std::expected<void, VaultError> validate(store::OpenedCipherData& data) {
  if (data.type == 2 && !data.secure_note) data.secure_note = store::SecureNoteData{0};
  if (auto normalised = normalise_authenticator(data); !normalised) return normalised;
  if (crypto::trim_white_space(data.name).empty())
    return std::unexpected(VaultError::invalid_input("Dê um nome ao item"));
  if (!has_required_part(data)) {
    return std::unexpected(VaultError::invalid_input("Dados incompletos para este tipo de item"));
  }
  if (data.authenticator) {
    // Also reaches an authenticator part on an item of another type, which normalise_authenticator
    // passes over; it is checked but left as written.
    if (auto parsed = parse_authenticator(*data.authenticator); !parsed) return std::unexpected(parsed.error());
  }
  return {};
}

bool has_attachments(const store::CipherRecord& row) {
  return row.attachments && row.attachments->is_array() && !row.attachments->empty();
}

// Where a row will live; a default one is the personal vault with no collections.
struct Placement {
  std::optional<std::string> organization_id;
  std::vector<std::string> collection_ids;
};

std::expected<Placement, VaultError> join_organization(const VaultSession& session, const store::Store& store,
                                                       const std::string& org_id,
                                                       const std::vector<std::string>& collection_ids,
                                                       const std::vector<store::CollectionRecord>* collections) {
  // The key comes first: without it the item's texts could not be sealed for the organization,
  // whatever the collections say.
  if (auto key = session.ensure_org_key(org_id); !key) return std::unexpected(key.error());
  // A list passed in is checked instead of asking the store, which spares a caller with many rows
  // the repeated lookup.
  auto checked = collections != nullptr ? check_collection_in_org(*collections, org_id, collection_ids)
                                        : check_collection_in_org(store, session.profile_id(), org_id, collection_ids);
  if (!checked) return std::unexpected(checked.error());
  return Placement{org_id, collection_ids};
}

std::expected<Placement, VaultError> place_item(const VaultSession& session, const store::Store& store,
                                                const std::optional<store::CipherRecord>& existing,
                                                const ItemInput& input,
                                                const std::vector<store::CollectionRecord>* collections) {
  const std::optional<std::string> wanted = non_empty(input.organizationId);
  // Without relocate the stored place is kept and the organization and collection ids in the input
  // are ignored, so an editor need not send them back.
  if (existing && !input.relocate) return Placement{existing->organization_id, existing->collection_ids};
  if (existing && wanted) {
    // A relocate within the same organization passes both checks and ends in join_organization,
    // which is how an item changes collections.
    if (existing->organization_id && *existing->organization_id != *wanted) {
      return std::unexpected(VaultError::invalid_input(std::string(kOrgItemStays)));
    }
    if (!existing->organization_id && has_attachments(*existing)) {
      return std::unexpected(VaultError::invalid_input(std::string(kAttachmentsStay)));
    }
  }
  // No organization wanted: a personal item stays where it is, and collection ids in the input are
  // dropped.
  if (existing && !wanted) {
    if (existing->organization_id) return std::unexpected(VaultError::invalid_input(std::string(kOrgItemStays)));
    return Placement{};
  }
  if (wanted) return join_organization(session, store, *wanted, input.collectionIds, collections);
  return Placement{};
}

// The former password goes to the front of the history when it changes. A
// stored password that does not open is not recorded (it would be the
// placeholder text, not a password).
void keep_password_history(const VaultSession& session, const store::CipherRecord& stored,
                           store::OpenedCipherData& data, const std::string& now) {
  // Goes on only when both sides have a login and the stored password is set, so a first password
  // leaves no history.
  if (!data.login || !stored.data.login || !stored.data.login->password || stored.data.login->password->empty()) return;
  // The stored row's organization picks the key, not the new placement: in a move to an
  // organization the old text is still sealed under the user key.
  auto former = session.decrypt_text(stored.organization_id, *stored.data.login->password);
  if (!former || former->empty()) return;
  const std::string_view old_password = former->view();
  // An absent new password counts as a change, so removing a password records it too.
  if (data.login->password && *data.login->password == old_password) return;
  auto& history = data.password_history;
  // The entry joins the history that came with the input; the stored history is not read.
  history.insert(history.begin(), store::OpenedPasswordHistoryData{crypto::SecretText(old_password), now});
  if (history.size() > kPasswordHistoryLimit) history.resize(kPasswordHistoryLimit);
  data.login->password_revision_date = now;
}

// The stored row an edit works on: missing and read-only rows are refused.
std::expected<store::CipherRecord, VaultError> editable(std::optional<store::CipherRecord> row) {
  if (!row) return std::unexpected(VaultError::not_found());
  if (!row->data.edit.value_or(true))
    return std::unexpected(VaultError::invalid_input(std::string(kReadOnly) + std::string(kReadOnlyWhy)));
  return std::move(*row);
}

std::expected<store::CipherRecord, VaultError> load_editable(const VaultSession& session, const store::Store& store,
                                                             const std::string& item_id) {
  auto row = store.get_cipher(session.profile_id(), item_id);
  if (!row) return std::unexpected(VaultError::store(row.error()));
  return editable(std::move(*row));
}

std::expected<ItemDetail, VaultError> save_row(const VaultSession& session, const store::Store& store,
                                               const store::CipherRecord& row) {
  if (auto saved = store.save_cipher(row); !saved) return std::unexpected(VaultError::store(saved.error()));
  // The answer is opened from the row just written, not echoed from the input.
  return decrypt_item(session, row);
}

bool former_password_is_sealed_shut(const VaultSession& session, const store::CipherRecord& row) {
  const auto& login = row.data.login;
  if (!login || !login->password || login->password->empty()) return false;
  return !session.decrypt_text(row.organization_id, *login->password);
}

// The login password is left to its own rule: an input without a login drops
// it, so it only matters when the input keeps one.
bool other_texts_open(const VaultSession& session, const store::CipherRecord& row) {
  store::CipherData data = row.data;
  // Emptying it in a copy keeps strict opening from failing on the password alone.
  if (data.login) data.login->password.reset();
  return open_item(data, strict_open_transform(session, row.organization_id)).has_value();
}

// An update of an item whose stored texts do not all open here would keep the
// placeholder text in their place: the editor was shown it and sends it back,
// and a password that does not open would go to the history as the
// placeholder. Gives the refusal, if any; read before `input` is consumed.
std::optional<std::string_view> stored_texts_shut(const VaultSession& session, const store::CipherRecord& row,
                                                  const ItemInput& input) {
  // The password is tested first, so its more precise message wins when both tests would refuse.
  if (input.data.login && former_password_is_sealed_shut(session, row)) return kPasswordDoesNotOpen;
  if (!other_texts_open(session, row)) return kFieldsDoNotOpen;
  return std::nullopt;
}

// A row the server has seen: its deletion must be pushed.
bool server_knows_row(store::SyncState state) {
  using store::SyncState;
  // local and pending_create are left out; delete_item looks into pending_create separately, since
  // such a row may have been sent.
  return state == SyncState::synced || state == SyncState::pending_update || state == SyncState::pending_delete ||
         state == SyncState::conflict;
}

}  // namespace

namespace {

// Out-of-range stored numbers are passed as 0, which the limits refuse.
std::optional<std::uint32_t> as_digits(const std::optional<std::int64_t>& value) {
  if (!value) return std::nullopt;
  // A plain cast of 4294967302 would wrap to 6 and look like a sensible digit count.
  if (*value < 0 || *value > std::numeric_limits<std::uint32_t>::max()) return 0;
  return static_cast<std::uint32_t>(*value);
}
std::optional<std::uint64_t> as_period(const std::optional<std::int64_t>& value) {
  if (!value) return std::nullopt;
  // A cast of -1 would become 18446744073709551615; the other int64_t values fit.
  if (*value < 0) return 0;
  return static_cast<std::uint64_t>(*value);
}

}  // namespace

std::expected<TotpParams, VaultError> parse_authenticator(const store::OpenedAuthenticatorData& auth) {
  std::optional<std::string_view> algorithm;
  if (auth.algorithm) algorithm = *auth.algorithm;
  const std::string_view totp = auth.totp ? auth.totp->view() : std::string_view();
  return parse_totp(totp, algorithm, as_digits(auth.digits), as_period(auth.period));
}

// Gives the state a row takes when it is changed here. With sync off that is local, whatever came
// before. With sync on, a new row and a local one both become pending_create, since a local row is
// treated as one the server does not have.
store::SyncState sync_state_after_change(bool sync_enabled, std::optional<store::SyncState> before) {
  using store::SyncState;
  if (!sync_enabled) return SyncState::local;
  if (!before) return SyncState::pending_create;
  switch (*before) {
    case SyncState::local:
    case SyncState::pending_create: return SyncState::pending_create;
    case SyncState::synced:
    case SyncState::pending_update:
    // Changing a row marked for deletion takes the mark back: the change is pushed instead of the
    // deletion.
    case SyncState::pending_delete: return SyncState::pending_update;
    // A change does not settle a conflict, so the mark stays.
    case SyncState::conflict: return SyncState::conflict;
  }
  return SyncState::pending_update;
}

namespace {

// prepare_item_row for an input that has passed validate.
std::expected<store::CipherRecord, VaultError> prepare_valid_row(
    const VaultSession& session, const store::Store& store, const std::optional<store::CipherRecord>& existing,
    ItemInput input, const std::string& now, const std::vector<store::CollectionRecord>* collections = nullptr,
    ItemSealer* sealer = nullptr) {
  // Moves out only the data; place_item and the folder step still read the ids left in input.
  store::OpenedCipherData data = std::move(input.data);
  // The edit flag comes from the stored row, so the input cannot grant itself write access.
  data.edit = existing ? existing->data.edit : std::nullopt;
  auto placement = place_item(session, store, existing, input, collections);
  if (!placement) return std::unexpected(placement.error());
  if (existing) keep_password_history(session, *existing, data, now);

  store::CipherRecord row;
  // Identity, attachments, trash mark and creation time carry over, so editing an item in the
  // trash does not restore it.
  if (existing) {
    row.id = existing->id;
    row.attachments = existing->attachments;
    row.base_revision_date = existing->base_revision_date;
    row.deleted_date = existing->deleted_date;
    row.created_at = existing->created_at;
  } else {
    auto id = new_uuid_v4();
    if (!id) return std::unexpected(id.error());
    row.id = std::move(*id);
    row.created_at = now;
  }
  // The texts are sealed afresh under the placement's key, which is what moves an item into an
  // organization. This must precede the move out of placement->organization_id below.
  auto sealed = seal_item(data, sealer ? sealer->transform(placement->organization_id)
                                       : seal_transform(session, placement->organization_id));
  if (!sealed) return std::unexpected(sealed.error());
  row.profile_id = session.profile_id();
  row.organization_id = std::move(placement->organization_id);
  row.collection_ids = std::move(placement->collection_ids);
  row.folder_id = non_empty(input.folderId);
  row.data = std::move(*sealed);
  row.revision_date = now;
  row.sync_state =
      sync_state_after_change(session.sync_enabled(), existing ? std::optional(existing->sync_state) : std::nullopt);
  row.updated_at = now;
  return row;
}

}  // namespace

std::expected<store::CipherRecord, VaultError> prepare_item_row(const VaultSession& session, const store::Store& store,
                                                                const std::optional<store::CipherRecord>& existing,
                                                                ItemInput input, const std::string& now,
                                                                const std::vector<store::CollectionRecord>* collections,
                                                                ItemSealer* sealer) {
  if (auto valid = validate(input.data); !valid) return std::unexpected(valid.error());
  return prepare_valid_row(session, store, existing, std::move(input), now, collections, sealer);
}

std::expected<store::CipherRecord, VaultError> read_item(const VaultSession& session, const store::Store& store,
                                                         const std::string& item_id) {
  auto row = store.get_cipher(session.profile_id(), item_id);
  if (!row) return std::unexpected(VaultError::store(row.error()));
  // The outer result is the store's, the inner optional says whether the row exists. Read-only and
  // trashed rows are returned as well.
  if (!*row) return std::unexpected(VaultError::not_found());
  return std::move(**row);
}

std::expected<ItemDetail, VaultError> create_item(const VaultSession& session, const store::Store& store,
                                                  ItemInput input) {
  auto row = prepare_item_row(session, store, std::nullopt, std::move(input), store::now_rfc3339(store.clock()));
  if (!row) return std::unexpected(row.error());
  return save_row(session, store, *row);
}

std::expected<ItemDetail, VaultError> update_item(const VaultSession& session, const store::Store& store,
                                                  std::optional<store::CipherRecord> stored, ItemInput input) {
  // The item's own checks come before the stored row's.
  if (auto valid = validate(input.data); !valid) return std::unexpected(valid.error());
  auto row = editable(std::move(stored));
  if (!row) return std::unexpected(row.error());
  const auto shut = stored_texts_shut(session, *row, input);
  auto prepared = prepare_valid_row(session, store, *row, std::move(input), store::now_rfc3339(store.clock()));
  if (!prepared) return std::unexpected(prepared.error());
  // Refused after every check the save runs, and the stored row stays as it is.
  if (shut) return std::unexpected(VaultError::invalid_input(std::string(*shut)));
  return save_row(session, store, *prepared);
}

std::expected<ItemDetail, VaultError> update_item(const VaultSession& session, const store::Store& store,
                                                  const std::string& item_id, ItemInput input) {
  auto stored = store.get_cipher(session.profile_id(), item_id);
  if (!stored) return std::unexpected(VaultError::store(stored.error()));
  return update_item(session, store, std::move(*stored), std::move(input));
}

std::expected<void, VaultError> set_item_deleted(const VaultSession& session, const store::Store& store,
                                                 const std::string& item_id, bool deleted) {
  auto row = load_editable(session, store, item_id);
  if (!row) return std::unexpected(row.error());
  const std::string now = store::now_rfc3339(store.clock());
  // One call serves both ways: true stamps the time, false clears it and so restores the item.
  // revision_date is left alone.
  row->deleted_date = deleted ? std::optional(now) : std::nullopt;
  row->sync_state = sync_state_after_change(session.sync_enabled(), row->sync_state);
  row->updated_at = now;
  if (auto saved = store.save_cipher(*row); !saved) return std::unexpected(VaultError::store(saved.error()));
  return {};
}

std::expected<void, VaultError> delete_item(const VaultSession& session, const store::Store& store,
                                            const std::string& item_id) {
  auto row = load_editable(session, store, item_id);
  if (!row) return std::unexpected(row.error());
  bool server_may_hold = server_knows_row(row->sync_state);
  if (session.sync_enabled() && row->sync_state == store::SyncState::pending_create) {
    // Its create may have reached the server with the answer lost: the
    // row stays, marked, so the next sync deletes the server's copy.
    auto sent = store::list_sent_creates(store, session.profile_id());
    if (!sent) return std::unexpected(VaultError::store(sent.error()));
    // A pending_create row not among the sent ones is treated as unknown to the server and removed
    // outright.
    server_may_hold = sent->contains(item_id);
  }
  // Nothing to tell the server, or no sync to tell it with: the row goes at once. A synced row
  // with sync on falls through and is kept as pending_delete.
  if (!session.sync_enabled() || !server_may_hold) {
    if (auto gone = store.delete_cipher(session.profile_id(), item_id); !gone) {
      return std::unexpected(VaultError::store(gone.error()));
    }
    return {};
  }
  // Set directly, because sync_state_after_change has no path to pending_delete.
  row->sync_state = store::SyncState::pending_delete;
  row->updated_at = store::now_rfc3339(store.clock());
  if (auto saved = store.save_cipher(*row); !saved) return std::unexpected(VaultError::store(saved.error()));
  return {};
}

std::expected<void, VaultError> read_only_error(bool can_edit) {
  if (can_edit) return {};
  return std::unexpected(VaultError::invalid_input(std::string(kReadOnly)));
}

std::expected<ItemInput, VaultError> duplicate_input(const VaultSession& session, const store::Store& store,
                                                     const std::string& item_id) {
  auto row = load_editable(session, store, item_id);
  if (!row) return std::unexpected(row.error());
  const store::CipherRecord& item = *row;
  if (item.deleted_date)
    return std::unexpected(VaultError::invalid_input("Restaure o item da lixeira antes de duplicar"));
  // Opened strictly: a copy with the placeholder in place of a text would look complete and hide
  // the loss.
  auto opened = duplicate_refused_error(open_item(item.data, strict_open_transform(session, item.organization_id)));
  if (!opened) return std::unexpected(opened.error());
  ItemInput input;
  input.data = std::move(*opened);
  input.data.name += " (cópia)";
  input.data.edit.reset();
  // Folder, organization and collections are carried over, so the copy lands beside its original.
  // Attachments are not: prepare_valid_row takes them only from an existing row.
  input.folderId = item.folder_id;
  input.organizationId = item.organization_id;
  input.collectionIds = item.collection_ids;
  return input;
}

}  // namespace tessary::vault
