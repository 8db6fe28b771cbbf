#include <algorithm>
#include <array>

#include "crypto/wipe.h"
#include "store/models/identity_data.h"
#include "vault/transfer/export.h"

namespace tessary::vault {
namespace {

// The members of every object are written in byte order of their keys, the
// order the export files have always had.

template <class Text>
void text_or_null(store::SecretJsonWriter& w, std::string_view key, const std::optional<Text>& text) {
  w.key(key);
  w.opt_string(text);
}

template <class Text>
void login_object(store::SecretJsonWriter& w, const std::optional<store::BasicLoginData<Text>>& part) {
  static const store::BasicLoginData<Text> none;
  const store::BasicLoginData<Text>& login = part ? *part : none;
  w.begin_object();
  text_or_null(w, "password", login.password);
  text_or_null(w, "totp", login.totp);
  w.key("uris");
  w.begin_array();
  for (const auto& uri : login.uris) {
    w.begin_object();
    w.key("match");
    w.opt_i64(uri.match);
    text_or_null(w, "uri", uri.uri);
    w.end_object();
  }
  w.end_array();
  text_or_null(w, "username", login.username);
  w.end_object();
}

template <class Text>
void card_object(store::SecretJsonWriter& w, const std::optional<store::BasicCardData<Text>>& part) {
  static const store::BasicCardData<Text> none;
  const store::BasicCardData<Text>& card = part ? *part : none;
  w.begin_object();
  text_or_null(w, "brand", card.brand);
  text_or_null(w, "cardholderName", card.cardholder_name);
  text_or_null(w, "code", card.code);
  text_or_null(w, "expMonth", card.exp_month);
  text_or_null(w, "expYear", card.exp_year);
  text_or_null(w, "number", card.number);
  w.end_object();
}

// The export names of the identity are the payload keys with a lower-case
// first letter; with them, the payload positions in the names' byte order.
struct IdentityNames {
  std::array<std::string, 18> names;
  std::array<std::size_t, 18> order{};
  IdentityNames() {
    const auto& keys = store::identity_data_keys();
    for (std::size_t i = 0; i < keys.size(); ++i) {
      names[i] = std::string(keys[i]);
      names[i][0] = static_cast<char>(names[i][0] - 'A' + 'a');
      order[i] = i;
    }
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return names[a] < names[b]; });
  }
};

template <class Text>
void identity_object(store::SecretJsonWriter& w, const std::optional<store::BasicIdentityData<Text>>& part) {
  static const store::BasicIdentityData<Text> none;
  static const IdentityNames names;
  const store::BasicIdentityData<Text>& identity = part ? *part : none;
  w.begin_object();
  for (const std::size_t i : names.order) {
    text_or_null(w, names.names[i], identity.*store::identity_data_field<Text>(i));
  }
  w.end_object();
}

template <class Text>
void authenticator_object(store::SecretJsonWriter& w, const std::optional<store::BasicAuthenticatorData<Text>>& part) {
  static const store::BasicAuthenticatorData<Text> none;
  const store::BasicAuthenticatorData<Text>& auth = part ? *part : none;
  w.begin_object();
  text_or_null(w, "accountName", auth.account_name);
  w.key("algorithm");
  w.string(auth.algorithm.value_or("SHA1"));
  w.key("digits");
  w.i64(auth.digits.value_or(6));
  text_or_null(w, "issuer", auth.issuer);
  w.key("period");
  w.i64(auth.period.value_or(30));
  text_or_null(w, "totp", auth.totp);
  w.end_object();
}

template <class Text>
void fields_array(store::SecretJsonWriter& w, const std::vector<store::BasicFieldData<Text>>& fields) {
  w.begin_array();
  for (const auto& field : fields) {
    w.begin_object();
    w.key("linkedId");
    w.opt_i64(field.linked_id);
    text_or_null(w, "name", field.name);
    w.key("type");
    w.i64(field.type);
    text_or_null(w, "value", field.value);
    w.end_object();
  }
  w.end_array();
}

// Where the part of the item's type goes among the item's own members:
// "authenticator" and "card" sort first, "identity" and "login" after "id",
// "secureNote" after "reprompt".
enum class PartSlot { first, after_id, after_reprompt };

PartSlot part_slot(std::int64_t type) {
  if (type == 1 || type == 4) return PartSlot::after_id;
  if (type == 2) return PartSlot::after_reprompt;
  return PartSlot::first;
}

template <class Text>
void write_part(store::SecretJsonWriter& w, const store::BasicCipherData<Text>& data) {
  switch (data.type) {
    case 1:
      w.key("login");
      login_object(w, data.login);
      return;
    case 2:
      w.key("secureNote");
      w.begin_object();
      w.key("type");
      w.i64(0);
      w.end_object();
      return;
    case 3:
      w.key("card");
      card_object(w, data.card);
      return;
    case 4:
      w.key("identity");
      identity_object(w, data.identity);
      return;
    case 5:
      w.key("authenticator");
      authenticator_object(w, data.authenticator);
      return;
    default: return;
  }
}

}  // namespace

ExportWriter::ExportWriter(ExportFormat format, std::span<const FolderView> folders)
    : format_(format),
      writer_(file_, format == ExportFormat::json ? store::JsonLayout::indented : store::JsonLayout::compact) {
  // Room for a small vault's file from the start; a larger one doubles it.
  file_.reserve(256 * 1024);
  for (const auto& folder : folders) folders_[folder.id] = folder.name;
  if (format_ == ExportFormat::csv) {
    begin_csv();
  } else {
    writer_.begin_object();
    writer_.key("encrypted");
    writer_.boolean(false);
    writer_.key("folders");
    writer_.begin_array();
    for (const auto& folder : folders) {
      writer_.begin_object();
      writer_.key("id");
      writer_.string(folder.id);
      writer_.key("name");
      writer_.string(folder.name);
      writer_.end_object();
    }
    writer_.end_array();
    writer_.key("items");
    writer_.begin_array();
  }
}

// The file and cell buffers wipe themselves.
ExportWriter::~ExportWriter() = default;

void ExportWriter::add(const store::OpenedCipherData& data, const ExportPlace& place) { add_item(data, place); }

void ExportWriter::add(const store::CipherDataView& data, const ExportPlace& place) { add_item(data, place); }

template <class Text>
void ExportWriter::add_item(const store::BasicCipherData<Text>& data, const ExportPlace& place) {
  ++items_;
  if (format_ == ExportFormat::csv) add_csv(data, place);
  else add_json(data, place);
}

ExportedFile ExportWriter::finish() {
  if (format_ != ExportFormat::csv) {
    writer_.end_array();
    writer_.end_object();
  }
  return ExportedFile{std::move(file_), items_, skipped_};
}

std::optional<std::string_view> ExportWriter::exported_folder(const std::optional<std::string_view>& id) const {
  if (!id) return std::nullopt;
  const auto it = folders_.find(*id);
  if (it == folders_.end()) return std::nullopt;
  return it->first;
}

template <class Text>
void ExportWriter::add_json(const store::BasicCipherData<Text>& data, const ExportPlace& place) {
  store::SecretJsonWriter& w = writer_;
  const PartSlot slot = part_slot(data.type);
  w.begin_object();
  if (slot == PartSlot::first) write_part(w, data);
  w.key("collectionIds");
  w.null();
  w.key("favorite");
  w.boolean(data.favorite);
  w.key("fields");
  fields_array(w, data.fields);
  w.key("folderId");
  w.opt_string(exported_folder(place.folder_id));
  w.key("id");
  w.string(place.id);
  if (slot == PartSlot::after_id) write_part(w, data);
  w.key("name");
  w.string(std::string_view(data.name));
  text_or_null(w, "notes", data.notes);
  w.key("organizationId");
  w.opt_string(place.organization_id);
  w.key("reprompt");
  w.i64(data.reprompt);
  if (slot == PartSlot::after_reprompt) write_part(w, data);
  w.key("type");
  w.i64(data.type);
  w.end_object();
}

}  // namespace tessary::vault
