#include "app/config/deploy_config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "api/url_rules.h"
#include "app/config/config_file.h"
#include "app/config/json_document.h"
#include "app/config/storage_config.h"
#include "app/logging/logging.h"
#include "store/pg_address.h"

namespace tessary::app {
namespace {

using nlohmann::json;

constexpr std::uint32_t kMinAutoLock = 1;
constexpr std::uint32_t kMaxAutoLock = 240;

bool writable_by_others(const struct stat& st) { return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

// Every folder from the root down to the file's own, each by lstat, so a
// link anywhere on the way is refused rather than followed.
bool folders_trusted(const std::filesystem::path& path, uid_t owner) {
  if (!path.is_absolute()) return false;
  std::filesystem::path current;
  for (const auto& part : path.parent_path()) {
    current /= part;
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if ((st.st_uid != 0 && st.st_uid != owner) || writable_by_others(st)) return false;
  }
  return true;
}

// A known key: absent and null give nothing; false for a wrong type.
bool text_key(const json& doc, const char* key, std::optional<std::string>& out) {
  auto it = doc.find(key);
  if (it == doc.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

bool u32_key(const json& doc, const char* key, std::optional<std::uint32_t>& out) {
  auto it = doc.find(key);
  if (it == doc.end() || it->is_null()) return true;
  out = json_u32(*it);
  return out.has_value();
}

// The address as given, when it begins with "https://" and passes the
// server-address rule.
std::optional<std::string> accepted_server_url(const std::optional<std::string>& url) {
  if (!url || !url->starts_with("https://") || !api::normalize_server_url(*url)) return std::nullopt;
  return url;
}

void apply_database(AppConfig& config, const std::string& database) {
  if (store::has_postgres_scheme(database)) {
    // An address that cannot be sealed leaves the storage for the wizard.
    if (auto storage = postgres_storage_config(database)) config.storage = std::move(*storage);
    return;
  }
  if (database == "sqlite") return;
  log_target(kConfigLogTarget)->warn("desktop-config.json: database não reconhecido");
}

void apply_values(AppConfig& config, const DeployConfig& deploy) {
  if (auto url = accepted_server_url(deploy.server_url)) config.account_server_url = *url;
  if (auto url = accepted_server_url(deploy.account_server_url)) config.account_server_url = *url;
  if (deploy.auto_lock_minutes) {
    config.auto_lock_minutes = std::clamp(*deploy.auto_lock_minutes, kMinAutoLock, kMaxAutoLock);
  }
  if (deploy.database) apply_database(config, *deploy.database);
}

struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::optional<DeployConfig> parse_deploy_config(std::string_view text) {
  auto doc = parse_settings_json(text);
  if (!doc || !doc->is_object()) return std::nullopt;
  DeployConfig deploy;
  if (!text_key(*doc, "serverUrl", deploy.server_url) ||
      !text_key(*doc, "accountServerUrl", deploy.account_server_url) || !text_key(*doc, "database", deploy.database) ||
      !u32_key(*doc, "autoLockMinutes", deploy.auto_lock_minutes)) {
    return std::nullopt;
  }
  return deploy;
}

bool is_admin_owned(int fd, const std::filesystem::path& path, uid_t owner) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (st.st_uid != owner || writable_by_others(st)) return false;
  return folders_trusted(path, owner);
}

void apply_deploy_config(AppConfig& config) { apply_deploy_config(config, std::filesystem::path(kDeployConfigPath)); }

void apply_deploy_config(AppConfig& config, const std::filesystem::path& file, uid_t owner) {
  // One descriptor for the check and the read: the file checked is the file
  // read. O_NONBLOCK keeps a planted FIFO from hanging start-up.
  Descriptor d{::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK)};
  if (d.fd < 0 && errno != ELOOP) return;  // absent or unreadable: defaults, silently
  if (d.fd < 0 || !is_admin_owned(d.fd, file, owner)) {
    log_target(kConfigLogTarget)->warn("{} ignorado: precisa ser do administrador (dono e permissões)", file.string());
    return;
  }
  auto text = read_all(d.fd);  // through the descriptor that was checked
  if (!text) return;
  auto deploy = parse_deploy_config(*text);
  if (!deploy) {
    log_target(kConfigLogTarget)->warn("{} inválido — ignorado", file.string());
    return;
  }
  apply_values(config, *deploy);
}

}  // namespace tessary::app
