/*
 * Turns the JSON input of the two transfer commands into records, runs them and turns the outcome
 * into an answer or a refusal. An import goes from the unlocked vault through the path check, the
 * file's text and the organization key to the parsed items, and asks for a sync only once they are
 * saved. An export checks path, master password, lock and format in that order, builds the whole
 * text in memory, seals it if asked, and writes the file last. File contents and passwords are
 * carried in SecretText.
 */
#include "app/commands/transfer/transfer_commands.h"

#include <array>
#include <fstream>
#include <span>
#include <string_view>
#include <system_error>

#include "app/commands/files/local_files.h"
#include "app/commands/files/path_checks.h"
#include "app/commands/session/unlocked_vault.h"
#include "app/state/app_state.h"
#include "crypto/secret_text.h"
#include "crypto/secure_buffer.h"
#include "crypto/unicode.h"
#include "crypto/wipe.h"
#include "store/models/json_struct_reader.h"
#include "vault/account.h"
#include "vault/transfer/export.h"
#include "vault/transfer/import.h"
#include "vault/transfer/transfer.h"

namespace tessary::app::commands {
namespace {

using store::assign;
using store::ValueSlot;

// The order is a contract: a key's place here is the index handled in read_import_field and also
// its position in the array form.
constexpr std::array<std::string_view, 4> import_keys = {"path", "organizationId", "collectionId", "password"};
// The bits mark the required keys, counted from the lowest: only bit 0, the path. The export mask
// 0b1011 likewise leaves out just bit 2, the password.
constexpr store::StructLayout import_layout{"struct ImportInput", import_keys, 0b0001};

constexpr std::array<std::string_view, 4> export_keys = {"path", "format", "password", "masterPassword"};
constexpr store::StructLayout export_layout{"struct ExportInput", export_keys, 0b1011};

constexpr std::array<std::string_view, 2> import_extensions = {"json", "csv"};
constexpr std::array<std::string_view, 1> csv_extension = {"csv"};
constexpr std::array<std::string_view, 1> json_extension = {"json"};

store::JsonResult<void> read_import_field(ImportInput& input, std::size_t index, ValueSlot value) {
  switch (index) {
    case 0: return assign(input.path, store::read_text(value));
    case 1: return assign(input.organization_id, store::read_opt_text(value));
    case 2: return assign(input.collection_id, store::read_opt_text(value));
    default: return assign(input.password, store::as_opt_text<crypto::SecretText>(store::read_opt_text(value)));
  }
}

store::JsonResult<void> read_export_field(ExportInput& input, std::size_t index, ValueSlot value) {
  switch (index) {
    case 0: return assign(input.path, store::read_text(value));
    case 1: return assign(input.format, store::read_text(value));
    case 2: return assign(input.password, store::as_opt_text<crypto::SecretText>(store::read_opt_text(value)));
    default: return assign(input.master_password, store::as_text<crypto::SecretText>(store::read_text(value)));
  }
}

// Only the empty text counts as absent; a text of blanks is kept as it is.
std::optional<std::string> non_empty(const std::optional<std::string>& text) {
  if (text && !text->empty()) return text;
  return std::nullopt;
}

// The whole file as UTF-8 text; bytes that are not UTF-8 fail like a read
// error. The plaintext is read into a wiping text, so no way out (nor a
// block left behind as it grows) keeps a copy.
AppResult<crypto::SecretText> read_text_file(const std::string& path) {
  // Checked before the open, because opening a FIFO would wait for a writer.
  auto size = regular_file_size(path, not_a_regular_file());
  if (!size) return std::unexpected(std::move(size.error()));
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::unexpected(AppError::from_io_error(std::error_code(errno, std::generic_category())));
  crypto::SecretText text;
  // Room for the whole file up front avoids regrowth. The size is only a hint: the loop reads to
  // the end, whatever the length turns out to be.
  text.reserve(static_cast<std::size_t>(*size));
  crypto::SecureArray<4096> chunk;
  char* const chars = reinterpret_cast<char*>(chunk.data());
  // A short last read sets the fail state but still delivers bytes, hence the test of gcount. A
  // file of 5000 bytes gives 4096, then 904 with the read reported as failed, then 0, which ends
  // the loop.
  while (file.read(chars, static_cast<std::streamsize>(chunk.size())) || file.gcount() > 0) {
    text.append(std::string_view(chars, static_cast<std::size_t>(file.gcount())));
  }
  // Reaching the end also leaves the stream failed; only bad() tells a real read error from it.
  if (file.bad()) return std::unexpected(AppError::from_io_error(std::make_error_code(std::errc::io_error)));
  if (!crypto::is_valid_utf8(text.view())) {
    return std::unexpected(AppError::from_io_error(std::make_error_code(std::errc::illegal_byte_sequence)));
  }
  return text;
}

// Plain item texts leave memory once the command is done with them.
struct WipedText {
  std::string value;
  ~WipedText() { crypto::wipe(value); }
};

AppResult<std::int64_t> run_import(AppState& state, ImportInput input) {
  auto v = unlocked_vault(state);
  if (!v) return std::unexpected(v.error());
  auto path = check_file_path(input.path, import_extensions);
  if (!path) return std::unexpected(path.error());
  auto read = read_text_file(*path);
  if (!read) return std::unexpected(read.error());
  const crypto::SecretText text = std::move(*read);

  vault::ImportTarget target;
  target.organization_id = non_empty(input.organization_id);
  if (target.organization_id) {
    target.collection_id = non_empty(input.collection_id);
    // Asked before has_org_key, so that a changed key is reported as such and not as a key that is
    // not there.
    if (v->session->org_key_changed(*target.organization_id)) {
      return std::unexpected(AppError::from_vault_error(vault::VaultError::org_key_changed()));
    }
    if (!v->session->has_org_key(*target.organization_id)) {
      return std::unexpected(
          AppError::make("MISSING_ORG_KEY", "A chave desta organização ainda não está disponível neste computador"));
    }
  }

  // Borrows from input, which lives until the function returns. An empty password is passed on as
  // given, not as none.
  std::optional<std::string_view> password;
  if (input.password) password = input.password->view();
  auto items = vault::import_file(text.view(), password);
  if (!items) return std::unexpected(AppError::from_vault_error(items.error()));
  // Items imported into an organization are filed in no folder.
  if (target.organization_id) {
    for (auto& item : *items) item.folder.reset();
  }
  auto saved = vault::import_items(*v->session, v->store, std::move(*items), target);
  if (!saved) return std::unexpected(AppError::from_vault_error(saved.error()));

  // Reached only after the save, so a refused import neither asks for a sync nor notifies the
  // peers.
  state.sync_coordinator().request_sync();
  state.notify_lan_peers();
  return static_cast<std::int64_t>(saved->items);
}

struct ExportSummary {
  std::int64_t written = 0;
  std::int64_t skipped = 0;
};

// The match is exact, case included: "Json" is no format.
std::optional<vault::ExportFormat> export_format(std::string_view name) {
  if (name == "csv") return vault::ExportFormat::csv;
  if (name == "json") return vault::ExportFormat::json;
  // The protected file seals the compact document.
  if (name == "json_protected") return vault::ExportFormat::compact_json;
  return std::nullopt;
}

// The protected envelope around the plain document, as the file's text.
AppResult<crypto::SecretText> protect(const ExportInput& input, const crypto::SecretText& document) {
  // Needs input.password to be set; run_export refuses a protected export without one before it
  // gets here.
  auto envelope = vault::export_protected_json(document.view(), input.password->view());
  if (!envelope) return std::unexpected(AppError::from_vault_error(envelope.error()));
  auto text = vault::export_json_text(*envelope);
  if (!text) return std::unexpected(AppError::make("EXPORT", text.error()));
  return crypto::SecretText(*text);
}

AppResult<ExportSummary> run_export(AppState& state, const ExportInput& input) {
  // The extension is chosen from the raw format text, before that is known to be valid. An unknown
  // format is held to .json here and refused further down, after the password check.
  auto path = check_file_path(input.path, input.format == "csv" ? std::span<const std::string_view>(csv_extension)
                                                                : std::span<const std::string_view>(json_extension));
  if (!path) return std::unexpected(path.error());
  if (auto checked = require_master_password(state, input.master_password.view()); !checked) {
    return std::unexpected(checked.error());
  }
  auto v = unlocked_vault(state);
  if (!v) return std::unexpected(v.error());
  const auto format = export_format(input.format);
  if (!format) return std::unexpected(AppError::make("INVALID_INPUT", "Formato inválido"));
  const bool protect_file = input.format == "json_protected";
  if (protect_file && !input.password) {
    return std::unexpected(AppError::make("INVALID_INPUT", "Informe a senha do arquivo"));
  }
  auto file = vault::write_export(*v->session, v->store, *format);
  if (!file) return std::unexpected(AppError::from_vault_error(file.error()));
  if (protect_file) {
    auto sealed = protect(input, file->text);
    if (!sealed) return std::unexpected(sealed.error());
    // From here file->text is the envelope, so the plain document does not reach the write below.
    file->text = std::move(*sealed);
  }
  if (auto written = write_file_replacing(*path, file->text.view(), &state.data_folder().temporaries()); !written)
    return std::unexpected(written.error());
  // items counts the skipped ones too: 3 items with 1 card exported as CSV give written 2 and
  // skipped 1.
  return ExportSummary{static_cast<std::int64_t>(file->items - file->skipped),
                       static_cast<std::int64_t>(file->skipped)};
}

CommandAnswer answer_count(const AppResult<std::int64_t>& count) {
  if (!count) return reject(count.error());
  return std::to_string(*count);
}

CommandAnswer answer_summary(const AppResult<ExportSummary>& summary) {
  if (!summary) return reject(summary.error());
  return nlohmann::json{{"written", summary->written}, {"skipped", summary->skipped}}.dump();
}

}  // namespace

store::JsonResult<ImportInput> read_import_input(nlohmann::json& value) {
  // The layout requires only the path, so the array's minimum of two is enforced here. An object
  // with the path alone is accepted, an array with the path alone is not.
  if (value.is_array() && value.size() < 2) {
    return std::unexpected(store::JsonError{store::detail::short_array(import_layout, value.size())});
  }
  return store::read_struct<ImportInput>(ValueSlot{value}, import_layout, read_import_field);
}

store::JsonResult<ExportInput> read_export_input(nlohmann::json& value) {
  return store::read_struct<ExportInput>(ValueSlot{value}, export_layout, read_export_field);
}

CommandAnswer import_vault(AppState* state, CommandArgs& args) {
  auto input = args.record("input", read_import_input);
  if (!input) return reject(std::move(input.error()));
  return answer_count(run_import(*state, std::move(*input)));
}

CommandAnswer export_vault(AppState* state, CommandArgs& args) {
  auto input = args.record("input", read_export_input);
  if (!input) return reject(std::move(input.error()));
  return answer_summary(run_export(*state, *input));
}

}  // namespace tessary::app::commands
