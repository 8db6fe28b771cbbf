/*
 * Reads CSV text into rows with a small state machine and writes cells that are all quoted.
 * CsvReader moves through the text with read_plain or read_quoted, collecting characters in
 * field_, fields in row_ and rows in rows_, and in_quotes_ decides which of the two acts next.
 */
#include "vault/transfer/csv.h"

#include "crypto/secret_text.h"

namespace tessary::vault {
namespace {

class CsvReader {
 public:
  explicit CsvReader(std::string_view text) : text_(text) {}

  std::optional<std::vector<CsvRow>> run() {
    while (pos_ < text_.size()) {
      if (in_quotes_) {
        read_quoted();
      } else {
        read_plain();
      }
    }
    if (in_quotes_) return std::nullopt;
    // A last record without a line end is a row when it holds anything, even
    // one empty quoted cell ("").
    if (!row_.empty() || !field_.empty() || field_started_) end_row();
    return std::move(rows_);
  }

 private:
  void read_quoted() {
    const char c = text_[pos_];
    if (c != '"') {
      field_ += c;
      ++pos_;
      return;
    }
    if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '"') {
      field_ += '"';
      pos_ += 2;
      return;
    }
    // A closing quote; what follows is read as unquoted text.
    in_quotes_ = false;
    ++pos_;
  }

  void read_plain() {
    const char c = text_[pos_++];
    switch (c) {
      case ',': end_field(); break;
      case '\n': end_row(); break;
      case '\r':
        if (pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
        end_row();
        break;
      case '"':
        // field_started_ remains set after a closing quote, so a later quote in the same field is
        // plain text: "a"b" reads as ab".
        if (field_.empty() && !field_started_) {
          in_quotes_ = true;
          field_started_ = true;
        } else {
          field_ += c;
        }
        break;
      default: field_ += c; field_started_ = true;
    }
  }

  void end_field() {
    row_.push_back(std::move(field_));
    field_.clear();
    field_started_ = false;
  }

  // Closes a field first, so a blank line becomes a row with one empty field, and "a," at the end
  // of the text gives "a" and an empty field.
  void end_row() {
    end_field();
    rows_.push_back(std::move(row_));
    row_.clear();
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  bool in_quotes_ = false;
  bool field_started_ = false;
  std::string field_;
  CsvRow row_;
  std::vector<CsvRow> rows_;
};

}  // namespace

std::optional<std::vector<CsvRow>> parse_csv(std::string_view text) { return CsvReader(text).run(); }

template <class Out>
void append_csv_cell(Out& out, std::string_view cell) {
  out.push_back('"');
  // Each pass copies up to and including a quote and adds a second one: a"b goes out as a"" and
  // then b.
  for (std::size_t quote = cell.find('"'); quote != std::string_view::npos; quote = cell.find('"')) {
    out.append(cell.substr(0, quote + 1));
    out.push_back('"');
    cell.remove_prefix(quote + 1);
  }
  out.append(cell);
  out.push_back('"');
}

// The header only declares the template, so another output type needs its own instantiation here
// to link.
template void append_csv_cell(std::string& out, std::string_view cell);
template void append_csv_cell(crypto::SecretText& out, std::string_view cell);

std::string quote_csv_cell(std::string_view cell) {
  std::string out;
  out.reserve(cell.size() + 2);
  append_csv_cell(out, cell);
  return out;
}

std::string write_csv(const std::vector<CsvRow>& rows) {
  std::string out;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (r > 0) out += '\n';
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      if (c > 0) out += ',';
      append_csv_cell(out, rows[r][c]);
    }
  }
  return out;
}

}  // namespace tessary::vault
