/*
 * Writes the CSV form of an export: begin_csv puts down the header and add_csv appends one row for
 * each login or note. Row cells follow kHeader by position alone, so the two must change together.
 * Both go through CsvCells into file_, while cells joined from several texts are first built in
 * cell_.
 */
#include <string>

#include "vault/transfer/csv.h"
#include "vault/transfer/export.h"

namespace tessary::vault {
namespace {

constexpr std::string_view kHeader[] = {"collections", "folder",         "favorite",       "type",
                                        "name",        "notes",          "fields",         "reprompt",
                                        "login_uri",   "login_username", "login_password", "login_totp"};

template <class Text>
std::string_view text_or_empty(const std::optional<Text>& text) {
  return text ? std::string_view(*text) : std::string_view();
}

// Cells of one row, each quoted, with "," between them.
class CsvCells {
 public:
  // first_ starts anew with each object, so every row needs its own CsvCells.
  explicit CsvCells(crypto::SecretText& out) : out_(out) {}
  void cell(std::string_view text) {
    if (!first_) out_.push_back(',');
    first_ = false;
    append_csv_cell(out_, text);
  }

 private:
  crypto::SecretText& out_;
  bool first_ = true;
};

// "name: value" of every field, one a line.
template <class Text>
void fields_cell(crypto::SecretText& cell, const std::vector<store::BasicFieldData<Text>>& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) cell.push_back('\n');
    cell.append(text_or_empty(fields[i].name));
    cell.append(": ");
    cell.append(text_or_empty(fields[i].value));
  }
}

// The login's addresses, with "," between them.
template <class Text>
void uris_cell(crypto::SecretText& cell, const std::vector<store::BasicUriData<Text>>& uris) {
  for (std::size_t i = 0; i < uris.size(); ++i) {
    if (i > 0) cell.push_back(',');
    cell.append(text_or_empty(uris[i].uri));
  }
}

}  // namespace

void ExportWriter::begin_csv() {
  CsvCells cells(file_);
  for (const auto name : kHeader) cells.cell(name);
}

template <class Text>
void ExportWriter::add_csv(const store::BasicCipherData<Text>& data, const ExportPlace& place) {
  // Returns before anything is written, so a skipped item leaves no blank row; add has already
  // counted it in items_.
  if (data.type != 1 && data.type != 2) {
    ++skipped_;
    return;
  }
  // Only a login's own part is written: a note has no login cells.
  static const store::BasicLoginData<Text> none;
  const store::BasicLoginData<Text>& login = data.type == 1 && data.login ? *data.login : none;
  std::string_view folder;
  // exported_folder returns an id only when folders_ has it, so this find cannot fail.
  if (const auto id = exported_folder(place.folder_id)) folder = folders_.find(*id)->second;
  const std::string reprompt = std::to_string(data.reprompt);

  // The line feed goes before the row: begin_csv leaves none after the header, and the file ends
  // without one.
  file_.push_back('\n');
  CsvCells cells(file_);
  cells.cell("");
  cells.cell(folder);
  cells.cell(data.favorite ? "1" : "");
  cells.cell(data.type == 1 ? "login" : "note");
  cells.cell(std::string_view(data.name));
  cells.cell(text_or_empty(data.notes));
  fields_cell(cell_, data.fields);
  cells.cell(cell_);
  // cell_ is shared and the helpers only append, so without this the fields would run into the
  // addresses.
  cell_.clear();
  cells.cell(reprompt);
  uris_cell(cell_, login.uris);
  cells.cell(cell_);
  cell_.clear();
  cells.cell(text_or_empty(login.username));
  cells.cell(text_or_empty(login.password));
  cells.cell(text_or_empty(login.totp));
}

// add is defined apart from this template and needs both instantiations to link.
template void ExportWriter::add_csv(const store::OpenedCipherData&, const ExportPlace&);
template void ExportWriter::add_csv(const store::CipherDataView&, const ExportPlace&);

}  // namespace tessary::vault
