/*
 * Answers the two conflict commands for an unlocked vault. The list reads the profile's conflicts,
 * looks up each item's row for its organization, opens both versions into a ConflictView and
 * writes that through a shared table of fields. Resolving turns the choice into a
 * vault::ConflictChoice and leaves the work to vault::resolve_conflict. Only a successful resolve
 * requests a sync and notifies LAN peers.
 */
#include "app/commands/conflicts/conflict_commands.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/commands/session/unlocked_vault.h"
#include "store/models/json_writer.h"
#include "store/models/record_writer.h"
#include "vault/conflicts.h"
#include "vault/item_crypto.h"

namespace tessary::app::commands {
namespace {

CommandAnswer vault_fault(const vault::VaultError& error) { return reject(AppError::from_vault_error(error)); }

CommandAnswer changed(AppState& state) {
  state.sync_coordinator().request_sync();
  state.notify_lan_peers();
  return answer_null();
}

store::OpenedCipherData opened(const vault::VaultSession& session, const store::CipherData& data,
                               const std::optional<std::string>& org_id) {
  // The lenient transform never fails.
  return vault::open_item(data, vault::lenient_open_transform(session, org_id)).value();
}

// One conflict as the screen shows it: both versions opened.
struct ConflictView {
  // The id and the date are borrowed from the conflict being listed, so a view must not outlive
  // that record.
  std::string_view cipher_id;
  store::OpenedCipherData local;
  store::OpenedCipherData server;
  std::string_view detected_at;
};

constexpr auto conflict_view_fields() {
  using C = ConflictView;
  return std::tuple{answer_field("cipherId", &C::cipher_id), answer_field("local", &C::local),
                    answer_field("server", &C::server), answer_field("detectedAt", &C::detected_at)};
}

// The match is exact: "both" gives a choice, while "Both" or an empty text gives nothing, which
// conflict_resolve answers with INVALID_INPUT.
std::optional<vault::ConflictChoice> choice_named(std::string_view name) {
  if (name == "local") return vault::ConflictChoice::local;
  if (name == "server") return vault::ConflictChoice::server;
  if (name == "both") return vault::ConflictChoice::both;
  return std::nullopt;
}

}  // namespace

CommandAnswer conflicts_list(AppState* state, CommandArgs& /*args*/) {
  auto v = unlocked_vault(*state);
  if (!v) return reject(v.error());
  const std::string profile_id = v->session->profile_id();

  auto conflicts = v->store.list_conflicts(profile_id);
  if (!conflicts) return reject(AppError::from_store_error(conflicts.error()));
  static constexpr auto kFields = conflict_view_fields();
  std::string out;
  store::JsonWriter writer(out);
  writer.begin_array();
  for (const auto& conflict : *conflicts) {
    auto row = v->store.get_cipher(profile_id, conflict.cipher_id);
    if (!row) return reject(AppError::from_store_error(row.error()));
    // A conflict whose item is gone opens with the user key alone.
    const std::optional<std::string> org_id = *row ? (*row)->organization_id : std::nullopt;
    // The values are matched to the members by position. The two opened versions have the same
    // type, so swapping them would still compile and show each under the other's key.
    const ConflictView view{conflict.cipher_id, opened(*v->session, conflict.local_data, org_id),
                            opened(*v->session, conflict.server_data, org_id), conflict.detected_at};
    write_record(writer, view, kFields);
  }
  writer.end_array();
  return out;
}

CommandAnswer conflict_resolve(AppState* state, CommandArgs& args) {
  auto id = args.text("cipherId");
  if (!id) return reject(std::move(id.error()));
  auto choice = args.text("choice");
  if (!choice) return reject(std::move(choice.error()));
  auto v = unlocked_vault(*state);
  if (!v) return reject(v.error());
  const auto chosen = choice_named(*choice);
  if (!chosen) return reject(AppError::make("INVALID_INPUT", "Escolha inválida"));
  // A failed resolve returns here, before changed() can ask for a sync.
  if (auto resolved = vault::resolve_conflict(*v->session, v->store, *id, *chosen); !resolved) {
    return vault_fault(resolved.error());
  }
  return changed(*state);
}

}  // namespace tessary::app::commands
