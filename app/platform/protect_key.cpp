/*
 * Finds or makes the per-user key through interchangeable sources with one contract: find tells
 * apart a key, no key and an error, and create stores the key before returning it.
 * system_key_source joins the Secret Service, when one is already running, with a key file. The
 * joined source goes on to the file only after an empty lookup or a failed creation. Both stores
 * draw new keys from random_key and check the length of what they read back. GLib results sit in
 * owning pointers, so every early return releases them.
 */
#include "app/platform/protect_key.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <libsecret/secret.h>

#include <fmt/format.h>

#include "app/app_identity.h"
#include "app/platform/user_dirs.h"
#include "crypto/random.h"
#include "store/system_text.h"

namespace tessary::app::platform {
namespace {
using store::errno_text;

std::expected<ProtectKey, std::string> random_key() {
  ProtectKey key;
  if (auto filled = crypto::system_random().fill(key.span()); !filled) {
    return std::unexpected("gerador aleatório do sistema falhou: " + filled.error().message());
  }
  return key;
}

// ---- key file ----

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Loops because read may deliver less than asked: if 20 of 32 bytes arrive, the next call asks for
// 12 at offset 20. A signal only repeats the call; end of file before the buffer is full is a
// failure.
bool read_exactly(int fd, std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The same loop for writing: a short write goes on from where it stopped, and true means that
// every byte was accepted, not that it has reached the disk.
bool write_exactly(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Refuses a file that another user could have written or can read.
std::expected<void, std::string> check_key_file(const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return std::unexpected(std::string("o arquivo de chave não é um arquivo comum"));
  if (st.st_uid != ::geteuid()) return std::unexpected(std::string("o arquivo de chave pertence a outro usuário"));
  // The mask covers all group and other bits: 0640 & 077 leaves 040 and is refused, while 0600 and
  // 0400 leave 0 and pass.
  if ((st.st_mode & 077) != 0) {
    return std::unexpected(
        fmt::format("o arquivo de chave pode ser lido por outros usuários (permissões {:o})", st.st_mode & 0777));
  }
  if (st.st_size != static_cast<off_t>(ProtectKey::size())) {
    return std::unexpected(fmt::format("o arquivo de chave tem tamanho inválido ({} bytes)", st.st_size));
  }
  return {};
}

class KeyFileSource final : public ProtectKeySource {
 public:
  explicit KeyFileSource(std::filesystem::path file) : file_(std::move(file)) {}

  std::expected<std::optional<ProtectKey>, std::string> find() override {
    // O_NOFOLLOW makes the open fail when the last path component is a symbolic link, even a
    // dangling one. That is reported as an error, not as a missing key, so it does not lead to a
    // new key being made.
    FileDescriptor fd(::open(file_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) {
      if (errno == ENOENT) return std::optional<ProtectKey>{};
      return std::unexpected(
          fmt::format("não foi possível abrir o arquivo de chave {}: {}", file_.string(), errno_text(errno)));
    }
    // Checked through the open descriptor, not the path, so the file examined is the very one read
    // below even if the name is replaced in between.
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return std::unexpected("arquivo de chave: " + errno_text(errno));
    if (auto ok = check_key_file(st); !ok) return std::unexpected(ok.error() + " (" + file_.string() + ")");
    ProtectKey key;
    if (!read_exactly(fd.get(), key.span()))
      return std::unexpected("falha ao ler o arquivo de chave: " + errno_text(errno));
    return std::optional<ProtectKey>(std::move(key));
  }

  // Written to a temporary file and linked into place, so a reader never
  // sees half a key and two processes racing agree on the first one stored.
  std::expected<ProtectKey, std::string> create() override {
    auto key = random_key();
    if (!key) return key;
    if (auto folder = make_folder(); !folder) return std::unexpected(folder.error());
    // The temporary file sits in the key's own folder because a hard link cannot cross file
    // systems. mkostemp writes the chosen name over the X's in this string, which link and unlink
    // then use.
    std::string temp = (file_.parent_path() / ".chave-protecao.XXXXXX").string();
    FileDescriptor fd(::mkostemp(temp.data(), O_CLOEXEC));  // 0600
    if (fd.get() < 0) return std::unexpected("não foi possível criar o arquivo de chave: " + errno_text(errno));
    // Synced before the link gives it its final name, so a crash should not leave that name on an
    // empty or partial key.
    const bool written = write_exactly(fd.get(), key->span()) && ::fsync(fd.get()) == 0;
    // Each errno is saved at once, since the link and unlink calls that follow may overwrite it
    // before the message is built.
    const int write_errno = errno;
    // link fails with EEXIST when the name is taken, whereas rename would silently replace a key
    // that may already have sealed data.
    const bool linked = written && ::link(temp.c_str(), file_.c_str()) == 0;
    const int link_errno = errno;
    ::unlink(temp.c_str());
    if (!written) return std::unexpected("falha ao gravar o arquivo de chave: " + errno_text(write_errno));
    // Another process stored its key first: the one generated here is dropped and the stored one
    // is returned, after the same checks as any lookup.
    if (!linked && link_errno == EEXIST) return existing_key();
    if (!linked) return std::unexpected("falha ao gravar o arquivo de chave: " + errno_text(link_errno));
    sync_folder();
    return key;
  }

 private:
  // The permissions are set to 0700 even when the folder already existed, since create_directories
  // leaves an existing one as it is.
  std::expected<void, std::string> make_folder() const {
    const auto folder = file_.parent_path();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (!ec) std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
    if (ec)
      return std::unexpected(
          fmt::format("não foi possível preparar a pasta {}: {}", folder.string(), store::system_error_text(ec)));
    return {};
  }

  // Turns a lookup into a creation result. An empty lookup is an error here, because the file was
  // seen to exist a moment ago.
  std::expected<ProtectKey, std::string> existing_key() {
    auto found = find();
    if (!found) return std::unexpected(found.error());
    if (!*found) return std::unexpected(std::string("o arquivo de chave sumiu durante a criação"));
    return std::move(**found);
  }

  // Makes the new directory entry durable as well, which syncing the file alone does not promise.
  // Failure is ignored: the key is already in place and readable.
  void sync_folder() const {
    FileDescriptor dir(::open(file_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
  }

  std::filesystem::path file_;
};

// ---- Secret Service ----

template <class T, auto Free>
struct GFree {
  void operator()(T* p) const noexcept { Free(p); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GFree<T, g_object_unref>>;
using GErrorPtr = std::unique_ptr<GError, GFree<GError, g_error_free>>;
using HashTablePtr = std::unique_ptr<GHashTable, GFree<GHashTable, g_hash_table_unref>>;
using SecretValuePtr = std::unique_ptr<SecretValue, GFree<SecretValue, secret_value_unref>>;

// Drops the reference on each item as well as the list cells, so an item taken from the list must
// not be used after its ObjectListPtr is gone.
void unref_object_list(GList* list) { g_list_free_full(list, g_object_unref); }
using ObjectListPtr = std::unique_ptr<GList, GFree<GList, unref_object_list>>;

constexpr const char* kSecretsBusName = "org.freedesktop.secrets";
// In milliseconds: a bus that does not reply holds up the name query for two seconds at most.
constexpr int kProbeTimeoutMs = 2000;

const SecretSchema* key_schema() {
  static const SecretSchema schema = [] {
    // Zero-filled, so the entry after the single attribute has a null name, which ends the list
    // for libsecret. With SECRET_SCHEMA_NONE the schema name takes part in the match as well.
    SecretSchema s{};
    s.name = "app.tessary.desktop.ProtectKey";
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0] = {"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &schema;
}

// Lookup and creation both take their attributes from here; if the two differed, a stored key
// would not be found again.
HashTablePtr key_attributes() {
  return HashTablePtr(secret_attributes_build(key_schema(), "purpose", "protect-key", nullptr));
}

std::string error_text(const GErrorPtr& error) { return error ? error->message : "erro desconhecido"; }

// True only when the bus is already up and the service's name already has
// an owner: asking the bus to start the service could open prompts or hang.
bool service_running() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // Without an address GLib would look for a bus by other means or try to launch one, so the probe
  // stops here.
  if (address == nullptr || *address == '\0') return false;
  GError* raw = nullptr;
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  GErrorPtr error(raw);
  if (!bus) return false;
  // GLib needs a null error slot for each call; an earlier error already belongs to `error`.
  raw = nullptr;
  GVariant* reply =
      g_dbus_connection_call_sync(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "NameHasOwner", g_variant_new("(s)", kSecretsBusName), G_VARIANT_TYPE("(b)"),
                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, kProbeTimeoutMs, nullptr, &raw);
  error.reset(raw);
  if (reply == nullptr) return false;
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned != FALSE;
}

class SecretServiceSource final : public ProtectKeySource {
 public:
  explicit SecretServiceSource(GObjectPtr<SecretService> service) : service_(std::move(service)) {}

  std::expected<std::optional<ProtectKey>, std::string> find() override {
    auto attributes = key_attributes();
    GError* raw = nullptr;
    // Without SECRET_SEARCH_UNLOCK a locked item comes back still locked instead of raising a
    // prompt, and without SECRET_SEARCH_ALL one match at most is returned.
    ObjectListPtr items(secret_service_search_sync(service_.get(), key_schema(), attributes.get(),
                                                   SECRET_SEARCH_LOAD_SECRETS, nullptr, &raw));
    GErrorPtr error(raw);
    if (error) return std::unexpected("chaveiro do usuário: " + error_text(error));
    if (!items) return std::optional<ProtectKey>{};
    auto* item = static_cast<SecretItem*>(items->data);
    // Tested before the secret is read, so the user is told to unlock the keyring and the caller
    // does not take the key for missing.
    if (secret_item_get_locked(item)) {
      return std::unexpected(std::string("o chaveiro do usuário está bloqueado; desbloqueie-o e tente de novo"));
    }
    SecretValuePtr value(secret_item_get_secret(item));
    if (!value) return std::unexpected(std::string("o chaveiro do usuário não entregou a chave de proteção"));
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    // The length is checked before the copy, which reads exactly 32 bytes from the service's
    // buffer.
    if (length != ProtectKey::size()) {
      return std::unexpected(fmt::format("a chave de proteção no chaveiro tem tamanho inválido ({} bytes)", length));
    }
    ProtectKey key;
    std::memcpy(key.data(), bytes, ProtectKey::size());
    return std::optional<ProtectKey>(std::move(key));
  }

  // Only into an unlocked default collection: creating or unlocking one
  // would prompt.
  std::expected<ProtectKey, std::string> create() override {
    GError* raw = nullptr;
    GObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(service_.get(), SECRET_COLLECTION_DEFAULT,
                                                                             SECRET_COLLECTION_NONE, nullptr, &raw));
    GErrorPtr error(raw);
    // A missing default collection can come back as null with no error set; error_text then
    // supplies its fallback words.
    if (!collection) return std::unexpected("o chaveiro do usuário não tem coleção padrão: " + error_text(error));
    if (secret_collection_get_locked(collection.get())) {
      return std::unexpected(std::string("a coleção padrão do chaveiro está bloqueada"));
    }
    auto key = random_key();
    if (!key) return key;
    // libsecret copies the bytes into its own wiped memory.
    SecretValuePtr value(
        secret_value_new(reinterpret_cast<const gchar*>(key->data()), ProtectKey::size(), "application/octet-stream"));
    auto attributes = key_attributes();
    raw = nullptr;
    GObjectPtr<SecretItem> item(secret_item_create_sync(collection.get(), key_schema(), attributes.get(),
                                                        "Tessary: chave de proteção local", value.get(),
                                                        SECRET_ITEM_CREATE_NONE, nullptr, &raw));
    error.reset(raw);
    if (!item) return std::unexpected("falha ao guardar a chave no chaveiro: " + error_text(error));
    return key;
  }

 private:
  GObjectPtr<SecretService> service_;
};

// ---- the program's choice ----

class CombinedSource final : public ProtectKeySource {
 public:
  CombinedSource(std::unique_ptr<ProtectKeySource> service, std::filesystem::path file)
      : service_(std::move(service)), file_(key_file_source(std::move(file))) {}

  std::expected<std::optional<ProtectKey>, std::string> find() override {
    if (service_) {
      auto found = service_->find();
      // An error ends the lookup just as a key does. With a locked keyring, going on to the file
      // could report no key, and the caller might then make a second one. Only an empty answer
      // leads to the file, where an earlier create may have fallen back.
      if (!found || *found) return found;
    }
    return file_->find();
  }

  std::expected<ProtectKey, std::string> create() override {
    if (service_) {
      // The service's reason is dropped on failure, so the caller sees only the file's result.
      if (auto made = service_->create()) return made;
    }
    return file_->create();
  }

 private:
  std::unique_ptr<ProtectKeySource> service_;
  std::unique_ptr<ProtectKeySource> file_;
};

// Stands in when there is no data folder. Its find fails rather than answering empty, so the
// caller does not read the state as a first run.
class UnavailableSource final : public ProtectKeySource {
 public:
  std::expected<std::optional<ProtectKey>, std::string> find() override { return std::unexpected(reason()); }
  std::expected<ProtectKey, std::string> create() override { return std::unexpected(reason()); }

 private:
  static std::string reason() { return "pasta de dados do usuário desconhecida (HOME e XDG_DATA_HOME ausentes)"; }
};

}  // namespace

std::unique_ptr<ProtectKeySource> key_file_source(std::filesystem::path file) {
  return std::make_unique<KeyFileSource>(std::move(file));
}

std::unique_ptr<ProtectKeySource> secret_service_source() {
  // Asked first because opening libsecret's service could make the bus start it. A failed session
  // also gives nullptr, and the combined source then works with the file alone.
  if (!service_running()) return nullptr;
  GError* raw = nullptr;
  GObjectPtr<SecretService> service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw));
  GErrorPtr error(raw);
  if (!service) return nullptr;
  return std::make_unique<SecretServiceSource>(std::move(service));
}

std::unique_ptr<ProtectKeySource> combined_key_source(std::unique_ptr<ProtectKeySource> service,
                                                      std::filesystem::path file) {
  return std::make_unique<CombinedSource>(std::move(service), std::move(file));
}

std::unique_ptr<ProtectKeySource> system_key_source() {
  auto base = user_data_base();
  if (!base) return std::make_unique<UnavailableSource>();
  return combined_key_source(secret_service_source(), *base / kAppIdentifier / "chave-protecao.bin");
}

}  // namespace tessary::app::platform
