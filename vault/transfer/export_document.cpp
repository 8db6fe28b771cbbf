/*
 * Streams the JSON form of an export and holds the ExportWriter steps shared with CSV. The
 * constructor opens the document and leaves its "items" array open, each add writes one item into
 * it, and finish closes it and hands over the text. An item's type picks its part, and part_slot
 * tells add_json where among the members that part belongs. For CSV the constructor and add pass
 * the work to begin_csv and add_csv instead.
 */
#include <algorithm>
#include <array>
#include <tuple>

#include "store/models/identity_data.h"
#include "store/models/record_writer.h"
#include "vault/transfer/export.h"

namespace tessary::vault {
namespace {

// The members of every object are written in byte order of their keys, the
// order the export files have always had.

using store::answer_field;
using store::answer_record;
using store::answer_value;
using W = store::SecretJsonWriter;

template <class Text>
constexpr auto uri_fields() {
  using U = store::BasicUriData<Text>;
  return std::tuple{answer_field("match", &U::match), answer_field("uri", &U::uri)};
}

// "uris" stands before "username" because r sorts before s; a new member has to be put in its
// sorted place by hand.
template <class Text>
constexpr auto login_fields() {
  using L = store::BasicLoginData<Text>;
  return std::tuple{answer_field("password", &L::password), answer_field("totp", &L::totp),
                    answer_record("uris", &L::uris, uri_fields<Text>()), answer_field("username", &L::username)};
}

template <class Text>
constexpr auto card_fields() {
  using C = store::BasicCardData<Text>;
  return std::tuple{answer_field("brand", &C::brand),      answer_field("cardholderName", &C::cardholder_name),
                    answer_field("code", &C::code),        answer_field("expMonth", &C::exp_month),
                    answer_field("expYear", &C::exp_year), answer_field("number", &C::number)};
}

// The authenticator's defaults are written where it has none.
template <class Text>
constexpr auto authenticator_fields() {
  using A = store::BasicAuthenticatorData<Text>;
  // The fallbacks SHA1, 6 and 30 are the same ones parse_totp uses for a bare key.
  return std::tuple{answer_field("accountName", &A::account_name),
                    answer_value("algorithm", [](W& w, const A& a) { w.string(a.algorithm.value_or("SHA1")); }),
                    answer_value("digits", [](W& w, const A& a) { w.i64(a.digits.value_or(6)); }),
                    answer_field("issuer", &A::issuer),
                    answer_value("period", [](W& w, const A& a) { w.i64(a.period.value_or(30)); }),
                    answer_field("totp", &A::totp)};
}

template <class Text>
constexpr auto field_fields() {
  using F = store::BasicFieldData<Text>;
  return std::tuple{answer_field("linkedId", &F::linked_id), answer_field("name", &F::name),
                    answer_field("type", &F::type), answer_field("value", &F::value)};
}

// A part the item's type calls for but the item lacks is written empty.
template <class Part, class Fields>
void part_object(W& w, const std::optional<Part>& part, const Fields& fields) {
  // Both choices below are const objects of the same type, so the part is passed by reference and
  // its texts are not copied.
  static const Part none;
  store::write_record(w, part ? *part : none, fields);
}

// The export names of the identity are the payload keys with a lower-case
// first letter; with them, the payload positions in the names' byte order.
struct IdentityNames {
  std::array<std::string, 18> names;
  std::array<std::size_t, 18> order{};
  IdentityNames() {
    // Both arrays hold 18 entries, so identity_data_keys must not give more.
    const auto& keys = store::identity_data_keys();
    for (std::size_t i = 0; i < keys.size(); ++i) {
      names[i] = std::string(keys[i]);
      // ASCII arithmetic that needs an upper-case first letter: "F" is 5 past "A" and becomes "f".
      names[i][0] = static_cast<char>(names[i][0] - 'A' + 'a');
      order[i] = i;
    }
    // Sorts positions rather than names, so that position i still finds both the name and its
    // field. With names "b" and "a", order becomes 1, 0.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return names[a] < names[b]; });
  }
};

template <class Text>
void identity_object(W& w, const std::optional<store::BasicIdentityData<Text>>& part) {
  static const store::BasicIdentityData<Text> none;
  static const IdentityNames names;
  const store::BasicIdentityData<Text>& identity = part ? *part : none;
  w.begin_object();
  // names and identity_data_field are both indexed by payload position; only the walk follows the
  // sorted order.
  for (const std::size_t i : names.order) {
    w.plain_key(names.names[i]);
    w.opt_string(identity.*store::identity_data_field<Text>(i));
  }
  w.end_object();
}

// Where the part of the item's type goes among the item's own members:
// "authenticator" and "card" sort first, "identity" and "login" after "id",
// "secureNote" after "reprompt".
enum class PartSlot { first, after_id, after_reprompt };

// Types 3 and 5 take the default slot. An unknown type does too, and write_part then writes
// nothing for it.
PartSlot part_slot(std::int64_t type) {
  if (type == 1 || type == 4) return PartSlot::after_id;
  if (type == 2) return PartSlot::after_reprompt;
  return PartSlot::first;
}

template <class Text>
void write_part(W& w, const store::BasicCipherData<Text>& data) {
  switch (data.type) {
    case 1: w.plain_key("login"); return part_object(w, data.login, login_fields<Text>());
    case 2:
      w.plain_key("secureNote");
      w.begin_object();
      w.plain_key("type");
      w.i64(0);
      return w.end_object();
    case 3: w.plain_key("card"); return part_object(w, data.card, card_fields<Text>());
    case 4: w.plain_key("identity"); return identity_object(w, data.identity);
    case 5: w.plain_key("authenticator"); return part_object(w, data.authenticator, authenticator_fields<Text>());
    default: return;
  }
}

}  // namespace

// writer_ is given file_ while the members are being built, so file_ must stay declared before it
// in the class.
ExportWriter::ExportWriter(ExportFormat format, std::span<const FolderView> folders)
    : format_(format),
      writer_(file_, format == ExportFormat::json ? store::JsonLayout::indented : store::JsonLayout::compact) {
  // Room for a small vault's file from the start; a larger one doubles it.
  file_.reserve(256 * 1024);
  // A repeated folder id keeps its last name here, while the JSON "folders" array below lists each
  // folder as given.
  for (const auto& folder : folders) folders_[folder.id] = folder.name;
  if (format_ == ExportFormat::csv) {
    begin_csv();
  } else {
    writer_.begin_object();
    writer_.plain_key("encrypted");
    writer_.boolean(false);
    writer_.plain_key("folders");
    writer_.begin_array();
    for (const auto& folder : folders) {
      store::write_record(writer_, folder,
                          std::tuple{answer_field("id", &FolderView::id), answer_field("name", &FolderView::name)});
    }
    writer_.end_array();
    writer_.plain_key("items");
    writer_.begin_array();
  }
}

// The file and cell buffers wipe themselves.
ExportWriter::~ExportWriter() = default;

template <class Text>
void ExportWriter::add(const store::BasicCipherData<Text>& data, const ExportPlace& place) {
  // Counted before the format is looked at, so items_ includes what add_csv skips.
  ++items_;
  if (format_ == ExportFormat::csv) add_csv(data, place);
  else add_json(data, place);
}

template void ExportWriter::add(const store::OpenedCipherData&, const ExportPlace&);
template void ExportWriter::add(const store::CipherDataView&, const ExportPlace&);

// Call it once, after the last add, as it moves file_ out. The array is closed before the object
// that holds it; CSV has nothing to close.
ExportedFile ExportWriter::finish() {
  if (format_ != ExportFormat::csv) {
    writer_.end_array();
    writer_.end_object();
  }
  return ExportedFile{std::move(file_), items_, skipped_};
}

// An id that is not among the folders given counts as no folder, so an item does not point to a
// folder the file lacks. The result is a view of the map's own key, valid while folders_ holds it.
std::optional<std::string_view> ExportWriter::exported_folder(const std::optional<std::string_view>& id) const {
  if (!id) return std::nullopt;
  const auto it = folders_.find(*id);
  if (it == folders_.end()) return std::nullopt;
  return it->first;
}

// The order of the calls is the order in the file, so the slots sit between fixed keys: type 3
// puts "card" before "collectionIds", type 4 puts "identity" between "id" and "name", and type 2
// puts "secureNote" between "reprompt" and "type". One of the three slot tests holds for each
// item, so a part is written at most once.
template <class Text>
void ExportWriter::add_json(const store::BasicCipherData<Text>& data, const ExportPlace& place) {
  store::SecretJsonWriter& w = writer_;
  const PartSlot slot = part_slot(data.type);
  w.begin_object();
  if (slot == PartSlot::first) write_part(w, data);
  w.plain_key("collectionIds");
  w.null();
  w.plain_key("favorite");
  w.boolean(data.favorite);
  w.plain_key("fields");
  store::write_record(w, data.fields, field_fields<Text>());
  w.plain_key("folderId");
  w.opt_string(exported_folder(place.folder_id));
  w.plain_key("id");
  w.string(place.id);
  if (slot == PartSlot::after_id) write_part(w, data);
  w.plain_key("name");
  w.string(std::string_view(data.name));
  w.plain_key("notes");
  w.opt_string(data.notes);
  w.plain_key("organizationId");
  w.opt_string(place.organization_id);
  w.plain_key("reprompt");
  w.i64(data.reprompt);
  if (slot == PartSlot::after_reprompt) write_part(w, data);
  w.plain_key("type");
  w.i64(data.type);
  w.end_object();
}

}  // namespace tessary::vault
