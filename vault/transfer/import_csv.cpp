/*
 * Maps the rows of a CSV export to login and note items. import_csv parses the text, drops blank
 * rows and takes the first remaining row as the header, from which find_columns works out where
 * each known column sits. Each later row is then read through a RowReader, which hides absent
 * columns and short rows, and row_to_item builds the item or gives nothing when no name can be
 * found. Header and cell texts are wiped when import_csv returns.
 */
#include <array>
#include <optional>

#include "crypto/unicode.h"
#include "crypto/wipe.h"
#include "vault/transfer/csv.h"
#include "vault/transfer/import.h"

namespace tessary::vault {
namespace {

// The values index both header_names() and ColumnMap, so a new column needs its names at the same
// position in that table and must stand before kColumnCount.
enum Column : std::size_t {
  kName,
  kAddress,
  kUsername,
  kPassword,
  kTotp,
  kNotes,
  kFolder,
  kFavorite,
  kType,
  kFields,
  kReprompt,
  kColumnCount
};

// Accepted header names per column, in order of preference.
const std::array<std::vector<std::string_view>, kColumnCount>& header_names() {
  static const std::array<std::vector<std::string_view>, kColumnCount> names = {{
      {"name", "title"},
      {"login_uri", "url", "uri"},
      {"login_username", "username"},
      {"login_password", "password"},
      {"login_totp", "totp"},
      {"notes", "note"},
      {"folder"},
      {"favorite"},
      {"type"},
      {"fields"},
      {"reprompt"},
  }};
  return names;
}

using ColumnMap = std::array<std::optional<std::size_t>, kColumnCount>;

// The order of the accepted names outranks the order in the file: for the header "url,login_uri"
// the address column is index 1, since "login_uri" is tried first. When one name occurs twice, the
// leftmost cell is used. Case and outer blanks are ignored, so " URL " matches "url".
ColumnMap find_columns(const CsvRow& header) {
  std::vector<std::string> cells;
  cells.reserve(header.size());
  for (const auto& cell : header) cells.push_back(crypto::to_lower(crypto::trim_white_space(cell)));
  ColumnMap columns;
  for (std::size_t c = 0; c < kColumnCount; ++c) {
    for (const auto name : header_names()[c]) {
      for (std::size_t i = 0; i < cells.size() && !columns[c]; ++i) {
        if (cells[i] == name) columns[c] = i;
      }
      if (columns[c]) break;
    }
  }
  return columns;
}

// An empty line is parsed as a row with one empty cell, so it counts as blank, as does a line of
// commas alone.
bool is_blank_row(const CsvRow& row) {
  for (const auto& field : row) {
    if (!crypto::trim_white_space(field).empty()) return false;
  }
  return true;
}

// Bytes outside A to Z are left alone, so UTF-8 sequences pass through unchanged.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Holds references and returns views into the row's cells; the row and the column map must outlive
// both the reader and those views.
class RowReader {
 public:
  RowReader(const CsvRow& row, const ColumnMap& columns) : row_(row), columns_(columns) {}

  // The raw cell, untrimmed; empty when the column is absent or the row short.
  std::string_view raw(Column c) const {
    const auto index = columns_[c];
    if (!index || *index >= row_.size()) return {};
    return row_[*index];
  }
  std::string_view cell(Column c) const { return crypto::trim_white_space(raw(c)); }
  std::optional<crypto::SecretText> optional_cell(Column c) const {
    const std::string_view value = cell(c);
    if (value.empty()) return std::nullopt;
    return crypto::SecretText(value);
  }

 private:
  const CsvRow& row_;
  const ColumnMap& columns_;
};

std::vector<store::OpenedUriData> read_addresses(std::string_view cell) {
  std::vector<store::OpenedUriData> uris;
  std::size_t start = 0;
  for (;;) {
    const auto comma = cell.find(',', start);
    // For the last piece comma is npos, and substr cuts the oversized count to what is left. After
    // a trailing comma start equals the size, which substr allows, and the empty piece is skipped.
    const auto piece = crypto::trim_white_space(cell.substr(start, comma - start));
    if (!piece.empty()) uris.push_back(store::OpenedUriData{crypto::SecretText(piece), std::nullopt});
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return uris;
}

std::string_view host_of(std::string_view address) {
  const auto scheme_end = address.find("://");
  if (scheme_end != std::string_view::npos) address.remove_prefix(scheme_end + 3);
  // Trimmed, so that a name taken from the address is not blank and reads
  // back the same from a written name cell.
  address = crypto::trim_white_space(address.substr(0, address.find_first_of("/?:#")));
  while (address.starts_with("www.")) address = crypto::trim_white_space(address.substr(4));
  return address;
}

std::vector<store::OpenedFieldData> read_fields(std::string_view cell) {
  std::vector<store::OpenedFieldData> fields;
  while (!cell.empty()) {
    const auto end = cell.find('\n');
    std::string_view line = cell.substr(0, end);
    // Every line end comes off, so a value read from "a: x\r\r\n" is the same
    // once written back with a line feed.
    while (line.ends_with('\r')) line.remove_suffix(1);
    if (!crypto::trim_white_space(line).empty()) {
      store::OpenedFieldData field;
      // The first ": " splits the line, so "pin: 12: 34" gives the name "pin" and the value "12:
      // 34", while "a:b" is a name with an empty value.
      const auto split = line.find(": ");
      if (split == std::string_view::npos) {
        // "name:" is a name without a value, as a written "name: " reads once
        // the cell's blanks are trimmed.
        if (line.ends_with(':')) line.remove_suffix(1);
        field.name.emplace(line);
        field.value.emplace(std::string_view());
      } else {
        field.name.emplace(line.substr(0, split));
        field.value.emplace(line.substr(split + 2));
      }
      fields.push_back(std::move(field));
    }
    if (end == std::string_view::npos) break;
    cell.remove_prefix(end + 1);
  }
  return fields;
}

std::optional<ImportedItem> row_to_item(const RowReader& row) {
  std::vector<store::OpenedUriData> uris = read_addresses(row.cell(kAddress));
  std::string_view name = row.cell(kName);
  // read_addresses sets uri on each entry it returns, so the dereference is valid. The name is
  // then a view into uris, which is why it is stored in data before uris is moved into the login.
  if (name.empty() && !uris.empty()) name = host_of(*uris.front().uri);
  if (name.empty()) name = row.cell(kUsername);
  if (name.empty()) return std::nullopt;

  ImportedItem item;
  store::OpenedCipherData& data = item.data;
  // Any other type, an empty cell included, makes a login. For a note the address and username can
  // still supply the name, but the login cells are not kept.
  const bool is_note = ascii_lower(row.cell(kType)) == "note";
  data.type = is_note ? 2 : 1;
  data.name = crypto::SecretText(name);
  data.notes = row.optional_cell(kNotes);
  const std::string_view favorite = row.cell(kFavorite);
  data.favorite = ascii_lower(favorite) == "true" || favorite == "1";
  data.reprompt = row.cell(kReprompt) == "1" ? 1 : 0;
  data.fields = read_fields(row.cell(kFields));
  if (is_note) {
    data.secure_note = store::SecureNoteData{0};
  } else {
    store::OpenedLoginData login;
    login.uris = std::move(uris);
    login.username = row.optional_cell(kUsername);
    // The password is kept exactly as written: blanks around it are part of it.
    const std::string_view password = row.raw(kPassword);
    if (!password.empty()) login.password.emplace(password);
    login.totp = row.optional_cell(kTotp);
    data.login = std::move(login);
  }
  item.folder = row.optional_cell(kFolder);
  return item;
}

}  // namespace

std::expected<std::vector<ImportedItem>, VaultError> import_csv(std::string_view text) {
  auto parsed = parse_csv(text);
  if (!parsed) return std::unexpected(VaultError::invalid_input("CSV inválido: aspas sem fechamento"));
  std::vector<CsvRow> rows;
  // The cells are plain item texts: wiped on every way out.
  struct WipeRows {
    // Declared after rows and therefore destroyed before it, so the cells still exist when they
    // are wiped, on the error returns as well.
    std::vector<CsvRow>& rows;
    ~WipeRows() {
      for (auto& row : rows) {
        for (auto& cell : row) crypto::wipe(cell);
      }
    }
  } wipe_rows{rows};
  for (auto& row : *parsed) {
    if (!is_blank_row(row)) rows.push_back(std::move(row));
  }
  if (rows.empty()) return std::unexpected(VaultError::invalid_input("CSV vazio"));
  const ColumnMap columns = find_columns(rows.front());
  // One of these four columns is enough; a header such as "folder,notes" is refused.
  if (!columns[kName] && !columns[kAddress] && !columns[kUsername] && !columns[kPassword]) {
    return std::unexpected(VaultError::invalid_input(
        "CSV não reconhecido: use a exportação CSV de um gerenciador de senhas ou o CSV de senhas do navegador"));
  }
  std::vector<ImportedItem> items;
  // rows is not empty here, so the subtraction can't wrap. A header without further rows gives an
  // empty list, not an error.
  items.reserve(rows.size() - 1);
  for (std::size_t r = 1; r < rows.size(); ++r) {
    if (auto item = row_to_item(RowReader(rows[r], columns))) items.push_back(std::move(*item));
  }
  return items;
}

}  // namespace tessary::vault
