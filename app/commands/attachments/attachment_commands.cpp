/*
 * Moves attachments between plain files on this computer, sealed rows in the store and the server.
 * Adding seals a file under a fresh key and stores it; saving takes the sealed bytes from the
 * store or a download, opens their key and writes the plain file; deleting records a deletion for
 * the next sync or drops the row. The commands read their arguments before they take the unlocked
 * vault and the item row. Adding and deleting then let go of the session, announce the change and
 * answer with a newly read list. The sync state written into a row decides how that list shows it.
 */
#include "app/commands/attachments/attachment_commands.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>
#include <tuple>
#include <utility>

#include "api/attachments.h"
#include "api/input_checks.h"
#include "api/request.h"
#include "app/commands/files/local_files.h"
#include "app/commands/files/path_checks.h"
#include "app/commands/session/unlocked_vault.h"
#include "app/logging/logging.h"
#include "app/state/app_state.h"
#include "crypto/enc_string.h"
#include "crypto/secure_buffer.h"
#include "crypto/symmetric.h"
#include "crypto/unicode.h"
#include "store/clock.h"
#include "store/models/json_writer.h"
#include "store/models/record_writer.h"
#include "vault/ids.h"
#include "vault/item_attachments.h"
#include "vault/items.h"

namespace tessary::app::commands {
namespace {

namespace state_text = store::attachment_state;
using vault::VaultError;

constexpr std::string_view kLogTarget = "tessary_desktop_lib::commands::attachments";
constexpr std::string_view kFileNoun = "um arquivo";
// Counted in Unicode characters, not bytes: 255 times "ã" is 510 bytes of UTF-8 and still passes.
constexpr std::size_t kMaxFileNameChars = 255;

AppError invalid_input(std::string_view message) { return AppError::make("INVALID_INPUT", std::string(message)); }
AppError size_refused() { return invalid_input("O anexo precisa ter entre 1 byte e 100 MB"); }
AppError attachment_not_found() { return AppError::make("NOT_FOUND", "Anexo não encontrado neste item"); }
AppError no_key() { return invalid_input("Este anexo não tem chave (registro antigo) e não pode ser aberto"); }
// A name that did not open here would be kept as the placeholder text.
AppError name_does_not_open() {
  return invalid_input("Este anexo tem um nome que não abre neste computador e não pode ser salvo");
}
AppError crypto_refused(const crypto::CryptoError& error) {
  return AppError::from_vault_error(VaultError::crypto(error));
}

// Tests only the form of the id. download_attachment joins the attachment id into a request path
// without escaping it, so this check has to come before that call.
AppResult<void> check_id(std::string_view id) {
  if (!api::parse_id(id)) return std::unexpected(invalid_input("Identificador inválido"));
  return {};
}

// A row that carries no edit flag counts as editable; only a stored false makes it read-only.
bool can_edit(const store::CipherRecord& row) { return row.data.edit.value_or(true); }

AppResult<void> refuse_read_only(const store::CipherRecord& row) {
  if (auto allowed = vault::read_only_error(can_edit(row)); !allowed)
    return std::unexpected(AppError::from_vault_error(allowed.error()));
  return {};
}

// The key the item's texts and attachment keys are sealed under.
std::expected<crypto::SymmetricKey, VaultError> item_key(const vault::VaultSession& session,
                                                         const store::CipherRecord& row) {
  // There is no fallback here: when the session cannot give the organization's key the caller gets
  // that error, because sealing under the user key would shut out the item's other members.
  if (row.organization_id) return session.org_key(*row.organization_id);
  // The session keeps its own key; the caller owns the clone.
  return session.user_key().clone();
}

std::optional<vault::AttachmentMeta> server_entry(const store::CipherRecord& row, std::string_view attachment_id) {
  for (auto& meta : vault::parse_item_attachments(row)) {
    // The parsed list is a temporary of this loop, so moving the match out of it takes nothing
    // from the row.
    if (meta.id == attachment_id) return std::move(meta);
  }
  return std::nullopt;
}

// Trims before it checks, so a name made only of white space is refused as empty, and surrounding
// spaces do not count towards the limit.
AppResult<std::string> trimmed_file_name(std::string_view name) {
  const auto trimmed = crypto::trim_white_space(name);
  if (trimmed.empty() || crypto::utf8_scalar_count(trimmed) > kMaxFileNameChars)
    return std::unexpected(invalid_input("Nome de arquivo inválido (até 255 caracteres)"));
  return std::string(trimmed);
}

// Seals the file and writes it as one row. The refusals that need no cryptography come first, and
// the put at the end is the only write, so a failure in any earlier step leaves the store as it
// was.
AppResult<void> store_new_attachment(const vault::VaultSession& session, const store::Store& store,
                                     const store::CipherRecord& row, const std::string& file_name,
                                     const crypto::SecureBuffer& bytes) {
  if (row.deleted_date) return std::unexpected(invalid_input("Restaure o item da lixeira antes de anexar arquivos"));
  if (auto editable = refuse_read_only(row); !editable) return editable;
  auto name = trimmed_file_name(file_name);
  if (!name) return std::unexpected(name.error());
  // attachment_add tested the size the file system reported; this tests the bytes that were really
  // read.
  if (bytes.size() == 0 || bytes.size() > kMaxAttachmentFileBytes) return std::unexpected(size_refused());
  if (!store.attachments_available()) {
    return std::unexpected(
        invalid_input("Anexos aguardam o administrador atualizar o servidor da rede (Configurações › Armazenamento)"));
  }
  auto wrapping = item_key(session, row);
  if (!wrapping) return std::unexpected(AppError::from_vault_error(wrapping.error()));
  // Two keys are at work: the content is sealed under this new key, and this key is then wrapped
  // under the item's key. The wrapped text is stored beside the content, so opening the file takes
  // both steps in reverse.
  auto key = crypto::SymmetricKey::generate();
  if (!key) return std::unexpected(crypto_refused(key.error()));
  auto sealed = crypto::encrypt_to_buffer(bytes.span(), *key);
  if (!sealed) return std::unexpected(crypto_refused(sealed.error()));
  auto wrapped = crypto::wrap_key_raw(*key, *wrapping);
  if (!wrapped) return std::unexpected(crypto_refused(wrapped.error()));
  auto attachment_id = vault::new_uuid_v4();
  if (!attachment_id) return std::unexpected(AppError::from_vault_error(attachment_id.error()));

  store::AttachmentBlob blob;
  blob.profile_id = row.profile_id;
  blob.cipher_id = row.id;
  blob.attachment_id = std::move(*attachment_id);
  blob.file_name = std::move(*name);
  blob.attachment_key = std::move(*wrapped);
  // The size of the sealed form, not of the chosen file, so a new attachment is listed slightly
  // larger than its source.
  blob.size = static_cast<std::int64_t>(sealed->size());
  // On a vault that synchronises the row waits for upload; on any other it is final as it stands.
  blob.sync_state = session.sync_enabled() ? state_text::pending_upload : state_text::local;
  blob.updated_at = store::now_rfc3339(store.clock());
  if (auto put = store.put_attachment_blob(blob, *sealed); !put)
    return std::unexpected(AppError::from_vault_error(VaultError::store(put.error())));
  return {};
}

CommandAnswer answer_list(const AppState& state, std::string_view item_id) {
  auto list = list_item_attachments(state, item_id);
  if (!list) return reject(list.error());
  return attachment_list_to_json(*list);
}

// The sealed bytes of a server attachment, bounded at 100 MiB.
AppResult<std::string> download_attachment(AppState& state, vault::VaultSession& session,
                                           const store::CipherRecord& row, std::string_view attachment_id) {
  // The token comes first, so a refused sign-in ends the call before a client or request is built.
  auto token = state.ensure_access_token(session);
  if (!token) return std::unexpected(token.error());
  const store::Profile profile = session.profile();
  auto client = state.api_client(state.config().server_url_or_default(profile.server_url));
  if (!client) return std::unexpected(client.error());
  auto request = api::build_api_request(*client, api::Method::Get,
                                        "/api/ciphers/" + row.id + "/attachment/" + std::string(attachment_id), *token,
                                        store::profile_tenant(profile));
  // The limit has to be on the request before it is sent. It fits what can be added here: 100 MiB
  // is 104,857,600 bytes, and less 1,024 that gives the 104,856,576 allowed for a plain file,
  // which leaves room for the sealing overhead.
  api::limit_attachment_download(request);
  auto response = api::send_attachment_request(request);
  if (!response) return std::unexpected(AppError::from_vault_error(VaultError::api(response.error())));
  return std::move(response->body);
}

// The sealed bytes to open and the wrapped key text, from this computer's
// row when it holds the bytes, else downloaded (and kept as a copy).
struct SealedAttachment {
  std::vector<std::uint8_t> bytes;
  std::string key_text;
};

// Prefers the local row and otherwise downloads. Both ways meet at the key check at the end, so a
// result that is returned always has a key text that is not empty.
AppResult<SealedAttachment> find_sealed(AppState& state, vault::VaultSession& session, const store::Store& store,
                                        const store::CipherRecord& row, const std::string& attachment_id) {
  auto local = store.get_attachment_blob(row.profile_id, attachment_id);
  if (!local) return std::unexpected(AppError::from_store_error(local.error()));
  const auto entry = server_entry(row, attachment_id);
  SealedAttachment found;
  // The lookup went by profile and attachment id alone, so the row's item is compared here;
  // otherwise a file of another item could be saved through this one. A row without bytes does not
  // count as a copy.
  if (*local && (*local)->first.cipher_id == row.id && !(*local)->second.empty()) {
    found.bytes = std::move((*local)->second);
    found.key_text = (*local)->first.attachment_key;
  } else {
    // A download needs a vault that synchronises and an entry in the server's list; without either
    // one the attachment counts as not found.
    if (!session.sync_enabled() || !entry) return std::unexpected(attachment_not_found());
    if (entry->file_name == vault::kUndecryptable) return std::unexpected(name_does_not_open());
    auto body = download_attachment(state, session, row, attachment_id);
    if (!body) return std::unexpected(body.error());
    found.bytes.assign(body->begin(), body->end());
    // Keeping a copy is an extra: when the attachments folder is not available the downloaded
    // bytes still serve this call.
    if (store.attachments_available()) {
      store::AttachmentBlob copy;
      copy.profile_id = row.profile_id;
      copy.cipher_id = row.id;
      copy.attachment_id = attachment_id;
      copy.file_name = entry->file_name;
      // An entry without a key is kept with an empty key text, which the list and the check below
      // treat as no key at hand.
      copy.attachment_key = entry->key.value_or("");
      copy.size = static_cast<std::int64_t>(found.bytes.size());
      copy.sync_state = state_text::cached;
      copy.updated_at = store::now_rfc3339(store.clock());
      if (auto put = store.put_attachment_blob(copy, found.bytes); !put)
        return std::unexpected(AppError::from_store_error(put.error()));
    }
  }
  // Always true after a download, since only the local branch sets the key text. It also covers a
  // local row stored with an empty key, which then borrows the key of the server entry.
  if (found.key_text.empty()) {
    if (!entry || !entry->key) return std::unexpected(no_key());
    found.key_text = *entry->key;
  }
  return found;
}

// Decrypts the wrapped key text with the candidate and builds a key from the raw bytes. A wrong
// candidate shows up as an error, which is what lets open_attachment_key try one key after
// another.
std::expected<crypto::SymmetricKey, crypto::CryptoError> open_key_with(const crypto::SymmetricKey& candidate,
                                                                       std::string_view key_text) {
  auto parsed = crypto::EncString::parse(key_text);
  if (!parsed) return std::unexpected(parsed.error());
  // Only type 2 text, which carries a MAC, goes on to decryption; any other kind is refused here,
  // before the candidate key is used on it.
  if (parsed->as_type2() == nullptr) return std::unexpected(crypto::CryptoError::missing_mac());
  auto raw = crypto::open_type2(*parsed, candidate);
  if (!raw) return std::unexpected(raw.error());
  return crypto::SymmetricKey::from_bytes(raw->span());
}

// Ties each JSON name to its member. A member added to AttachmentView reaches the interface only
// when it is added here as well.
constexpr auto attachment_view_fields() {
  using A = AttachmentView;
  return std::tuple{answer_field("id", &A::id),           answer_field("fileName", &A::fileName),
                    answer_field("size", &A::size),       answer_field("sizeName", &A::sizeName),
                    answer_field("state", &A::state),     answer_field("error", &A::error),
                    answer_field("offline", &A::offline), answer_field("readable", &A::readable)};
}

}  // namespace

std::string attachment_list_to_json(const std::vector<AttachmentView>& views) {
  static constexpr auto kFields = attachment_view_fields();
  std::string out;
  store::JsonWriter w(out);
  write_record(w, views, kFields);
  return out;
}

// The vault taken here is released on return. Commands that go on working with the session or the
// store hold one of their own.
AppResult<store::CipherRecord> load_attachment_item(const AppState& state, std::string_view item_id) {
  if (auto checked = check_id(item_id); !checked) return std::unexpected(checked.error());
  auto v = unlocked_vault(state);
  if (!v) return std::unexpected(v.error());
  return unlocked_item(*v, std::string(item_id));
}

// Merges two sources in two passes. With server entries A and B, and rows A cached, B
// pending_delete and C pending_upload, the first pass gives A as cached and leaves B out, and the
// second adds C, so the answer is A, C.
AppResult<std::vector<AttachmentView>> list_item_attachments(const AppState& state, std::string_view item_id) {
  auto row = load_attachment_item(state, item_id);
  if (!row) return std::unexpected(row.error());
  auto store = state.store_slot().require();
  if (!store) return std::unexpected(store.error());
  auto blobs = store->list_attachment_blobs(row->profile_id, row->id);
  if (!blobs) return std::unexpected(AppError::from_vault_error(VaultError::store(blobs.error())));
  const auto entries = vault::parse_item_attachments(*row);

  std::vector<AttachmentView> views;
  for (const auto& entry : entries) {
    // Points into the blobs vector, which must not change while the entry is being handled.
    const store::AttachmentBlob* blob = nullptr;
    for (const auto& candidate : *blobs) {
      if (candidate.attachment_id == entry.id) {
        blob = &candidate;
        break;
      }
    }
    // The server still lists the file until the next sync, but the user has already deleted it.
    if (blob != nullptr && blob->sync_state == state_text::pending_delete) continue;
    // Only a cached row marks a server entry as offline. A row in another state leaves the entry
    // shown as "synced", without the row's error.
    const bool cached = blob != nullptr && blob->sync_state == state_text::cached;
    views.push_back({entry.id, entry.file_name, entry.size, vault::format_size(entry.size),
                     cached ? state_text::cached : "synced", std::nullopt, cached, entry.key.has_value()});
  }
  for (const auto& blob : *blobs) {
    const bool listed = std::ranges::any_of(
        entries, [&](const vault::AttachmentMeta& entry) { return entry.id == blob.attachment_id; });
    // Listed ids were handled by the first pass. A cached row whose id the server no longer lists
    // is a leftover copy, not a file of the item.
    if (listed || blob.sync_state == state_text::cached || blob.sync_state == state_text::pending_delete) continue;
    // The stored state and error pass through unchanged, so a refused upload shows its reason. The
    // bytes and wrapped key were stored together when the file was added, hence both flags are
    // true.
    views.push_back({blob.attachment_id, blob.file_name, blob.size, vault::format_size(blob.size), blob.sync_state,
                     blob.error, true, true});
  }
  return views;
}

void after_attachment_change(AppState& state) {
  bool syncs = false;
  // The session handle lives only within this statement, so it is not held while the sync below
  // runs. Without a session the flag stays false and no sync is waited for.
  if (auto session = state.sessions().require()) syncs = (*session)->sync_enabled();
  state.sync_coordinator().request_sync();
  state.notify_lan_peers();
  if (!syncs) return;
  // The local change is already stored by now, so a failed run is worth a log line but must not
  // turn the command into an error.
  if (auto ran = state.run_sync(); !ran) {
    log_target(kLogTarget)->info("anexo aguardando o próximo sync: {}", ran.error().message);
  }
}

// The organization's key may be missing or fail to open the text, for instance when the file's key
// was wrapped under the user key; both cases fall through to the user key.
std::expected<crypto::SymmetricKey, crypto::CryptoError> open_attachment_key(
    const vault::VaultSession& session, const std::optional<std::string>& organization_id, std::string_view key_text) {
  if (organization_id && session.has_org_key(*organization_id)) {
    if (auto org = session.org_key(*organization_id)) {
      if (auto opened = open_key_with(*org, key_text)) return opened;
    }
  }
  return open_key_with(session.user_key(), key_text);
}

// Reads the whole file before it takes the vault, so a slow disk does not keep the session held.
CommandAnswer attachment_add(AppState* state, CommandArgs& args) {
  auto id = args.text("id");
  if (!id) return reject(std::move(id.error()));
  auto given = args.text("path");
  if (!given) return reject(std::move(given.error()));
  auto path = check_local_path(*given, kFileNoun);
  if (!path) return reject(path.error());

  const auto size = regular_file_size(*path, invalid_input("Escolha um arquivo"));
  if (!size) return reject(size.error());
  // Tested before reading, so a file that is too large is never loaded into memory.
  if (*size == 0 || *size > kMaxAttachmentFileBytes) return reject(size_refused());
  const std::string file_name = file_name_of(*path);
  auto bytes = read_whole_file<crypto::SecureBuffer>(*path, *size, kMaxAttachmentFileBytes);
  if (!bytes) return reject(bytes.error());

  auto v = unlocked_vault(*state);
  if (!v) return reject(v.error());
  auto row = load_attachment_item(*state, *id);
  if (!row) return reject(row.error());
  if (auto stored = store_new_attachment(*v->session, v->store, *row, file_name, *bytes); !stored)
    return reject(stored.error());
  // The plain bytes are not needed once sealed, so they are dropped before a sync that may take
  // long.
  bytes->clear();
  // after_attachment_change takes the session itself and may run a whole sync, so this command
  // lets go of its hold first.
  v->session.reset();

  after_attachment_change(*state);
  // Read after the sync, so the answer shows the state the new file ended up in.
  return answer_list(*state, *id);
}

CommandAnswer attachments_list(AppState* state, CommandArgs& args) {
  auto id = args.text("id");
  if (!id) return reject(std::move(id.error()));
  return answer_list(*state, *id);
}

CommandAnswer attachment_save(AppState* state, CommandArgs& args) {
  auto id = args.text("id");
  if (!id) return reject(std::move(id.error()));
  auto attachment_id = args.text("attachmentId");
  if (!attachment_id) return reject(std::move(attachment_id.error()));
  auto given = args.text("path");
  if (!given) return reject(std::move(given.error()));
  auto path = check_local_path(*given, kFileNoun);
  if (!path) return reject(path.error());
  if (auto checked = check_id(*attachment_id); !checked) return reject(checked.error());

  auto v = unlocked_vault(*state);
  if (!v) return reject(v.error());
  auto row = load_attachment_item(*state, *id);
  if (!row) return reject(row.error());

  // The session stays held through a possible download, because the key is opened with it right
  // afterwards.
  auto sealed = find_sealed(*state, *v->session, v->store, *row, *attachment_id);
  if (!sealed) return reject(sealed.error());
  auto key = open_attachment_key(*v->session, row->organization_id, sealed->key_text);
  if (!key) return reject(crypto_refused(key.error()));
  // The content is decrypted whole in memory before the target path is touched, so a file that
  // does not open leaves whatever is at the path alone.
  auto plain = crypto::decrypt_buffer(sealed->bytes, *key);
  if (!plain) return reject(crypto_refused(plain.error()));
  // Through a private temporary file: a failed write leaves no part of the
  // plain file behind, and an earlier file at the path stays whole.
  if (auto written = write_file_replacing(*path, plain->view(), &state->data_folder().temporaries()); !written)
    return reject(written.error());
  return answer_null();
}

CommandAnswer attachment_delete(AppState* state, CommandArgs& args) {
  auto id = args.text("id");
  if (!id) return reject(std::move(id.error()));
  auto attachment_id = args.text("attachmentId");
  if (!attachment_id) return reject(std::move(attachment_id.error()));
  if (auto checked = check_id(*attachment_id); !checked) return reject(checked.error());

  auto v = unlocked_vault(*state);
  if (!v) return reject(v.error());
  auto row = load_attachment_item(*state, *id);
  if (!row) return reject(row.error());
  if (auto editable = refuse_read_only(*row); !editable) return reject(editable.error());

  const auto entry = server_entry(*row, *attachment_id);
  // Only a file the server lists needs a deletion sent to it. A file never uploaded, or any file
  // of a vault that does not synchronise, takes the other branch.
  if (entry && v->session->sync_enabled()) {
    store::AttachmentBlob deletion;
    deletion.profile_id = row->profile_id;
    deletion.cipher_id = row->id;
    deletion.attachment_id = *attachment_id;
    deletion.file_name = entry->file_name;
    deletion.attachment_key = entry->key.value_or("");
    deletion.size = 0;
    // The row carries the id of the server entry, which is how the list finds it and hides the
    // entry until the sync.
    deletion.sync_state = state_text::pending_delete;
    deletion.updated_at = store::now_rfc3339(v->store.clock());
    if (auto put = v->store.put_attachment_blob(deletion, {}); !put)
      return reject(AppError::from_store_error(put.error()));
  } else {
    auto blobs = v->store.list_attachment_blobs(row->profile_id, row->id);
    if (!blobs) return reject(AppError::from_store_error(blobs.error()));
    // The rows were listed for this item, while the delete below goes by profile and attachment id
    // only. Without this test an id belonging to another item would be deleted through this one.
    const bool held = std::ranges::any_of(
        *blobs, [&](const store::AttachmentBlob& blob) { return blob.attachment_id == *attachment_id; });
    if (!held) return reject(AppError::from_vault_error(VaultError::not_found()));
    if (auto gone = v->store.delete_attachment_blob(row->profile_id, *attachment_id); !gone)
      return reject(AppError::from_store_error(gone.error()));
  }
  v->session.reset();

  after_attachment_change(*state);
  return answer_list(*state, *id);
}

}  // namespace tessary::app::commands
