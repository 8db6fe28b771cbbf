/*
 * Looks for a newer release and, on request, installs its package. Both commands start in
 * find_update, which builds the feed address, fetches and reads the answer and compares versions.
 * The check turns the result into a status and an event; the install locks the vault, downloads,
 * verifies, writes the package to disk, calls the installer and restarts. The first failing step
 * ends the run, and UpdateStep is passed along so that the message names the action that failed.
 * The install asks the feed again and does not use the result of an earlier check.
 */
#include "app/commands/updates/update_commands.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <utility>

#include <boost/url/parse.hpp>

#include "api/http_client.h"
#include "api/request.h"
#include "api/url_rules.h"
#include "app/app_identity.h"
#include "app/updates/package_signature.h"
#include "store/models/json_text_reader.h"
#include "store/system_text.h"

namespace tessary::app::commands {
namespace {

// Caps on the response body: 1 MiB (1,048,576 bytes) for the feed's JSON and 512 MiB (536,870,912
// bytes) for a package.
constexpr std::size_t kFeedBodyLimit = 1u << 20;
constexpr std::size_t kPackageBodyLimit = 512u << 20;

constexpr std::string_view kTarget = "linux";
#if defined(__x86_64__)
constexpr std::string_view kArch = "x86_64";
#elif defined(__aarch64__)
constexpr std::string_view kArch = "aarch64";
#else
// Other architectures still compile; they ask the feed for "linux-unknown" and look for a package
// under that same key.
constexpr std::string_view kArch = "unknown";
#endif

// The search resumes after the inserted text, so a value that itself contains the placeholder is
// not expanded again. `from` must not be empty, or the loop would not end.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// Builds a new client for each use, with the CA file from the update services, so the look-up and
// the download each have their own.
AppResult<std::shared_ptr<const api::HttpClient>> updater_client(const UpdateServices& services, UpdateStep step) {
  api::HttpClientOptions options;
  options.ca_file = services.ca_file;
  auto created = api::HttpClient::create(std::move(options));
  if (!created) return std::unexpected(map_update_error(created.error().message(), step));
  return std::shared_ptr<const api::HttpClient>(std::move(*created));
}

AppResult<api::HttpResponse> updater_get(const std::shared_ptr<const api::HttpClient>& client, const std::string& url,
                                         std::size_t limit, bool idle_bounded, UpdateStep step) {
  // Applies to the package address as well, which comes from the feed's answer and not from the
  // settings. The request needs the protocol this check returns.
  auto protocol = api::check_server_url(url, false);
  if (!protocol) return std::unexpected(map_update_error(protocol.error(), step));
  api::HttpRequest request;
  request.client = client;
  request.method = api::Method::Get;
  request.url = url;
  request.protocol = *protocol;
  request.max_response_bytes = limit;
  request.idle_bounded = idle_bounded;
  // An error here means there was no usable response. An HTTP error status comes back as a normal
  // response, so callers must look at the status themselves.
  auto response = api::send_request(request);
  if (!response) return std::unexpected(map_update_error(response.error().message(), step));
  return std::move(*response);
}

// Writes the verified bytes to a private file of the data directory.
AppResult<std::filesystem::path> write_package(const std::filesystem::path& data_dir, std::string_view bytes) {
  const auto folder = data_dir / "updates";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return std::unexpected(map_update_error(store::system_error_text(error)));
  // Also covers a folder that already existed, whose mode create_directories leaves as it is.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
  const auto path = folder / "tessary-update.deb";
  // A file left by an earlier run would make the O_EXCL open below fail. An error here is not
  // examined, since that open reports a file that is still in the way.
  std::filesystem::remove(path, error);
  // O_EXCL with O_CREAT accepts only a newly created file, so the package is never written through
  // a link or into a file someone else holds open. Mode 0600 keeps it to the owner.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::unexpected(map_update_error(store::errno_text(errno)));
  std::size_t written = 0;
  while (written < bytes.size()) {
    // write may take fewer bytes than asked, so the loop goes on from the count written so far; an
    // interrupted call is simply repeated.
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, because close and remove may change errno before the message is built.
      const int saved = errno;
      ::close(fd);
      std::filesystem::remove(path, error);
      return std::unexpected(map_update_error(store::errno_text(saved)));
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    const int saved = errno;
    std::filesystem::remove(path, error);
    return std::unexpected(map_update_error(store::errno_text(saved)));
  }
  return path;
}

// The status of a found release, as a check reports it.
UpdateStatus status_of_release(const FoundRelease& release) {
  UpdateStatus status;
  status.enabled = true;
  status.current = std::string(kAppVersion);
  status.available = true;
  status.version = release.version;
  status.notes = release.notes;
  status.download_url = release.package_url;
  // "mandatory" is optional and is read from the raw answer. When it is missing or not a boolean
  // the status keeps false; the type test comes before get<bool>, which throws on other types.
  if (release.answer.is_object()) {
    const auto mandatory = release.answer.find("mandatory");
    status.mandatory = mandatory != release.answer.end() && mandatory->is_boolean() && mandatory->get<bool>();
  }
  return status;
}

// Fetches the release's package, checks its signature and has the system's
// installer put it in place.
AppResult<void> download_and_install(AppState& state, const FoundRelease& release) {
  // A copy, so the installer's shared pointer stays held through a long download even if the
  // services are replaced meanwhile.
  const UpdateServices services = state.services().get().update;
  // Tested before the download, so a missing installer costs no transfer.
  if (!services.installer) return std::unexpected(map_update_error("nenhum instalador configurado"));

  auto client = updater_client(services, UpdateStep::install);
  if (!client) return std::unexpected(std::move(client.error()));
  auto package = updater_get(*client, release.package_url, kPackageBodyLimit, true, UpdateStep::install);
  if (!package) return std::unexpected(std::move(package.error()));
  if (!package->success()) {
    return std::unexpected(
        map_update_error("o download do pacote respondeu com o status " + std::to_string(package->status)));
  }
  // Checked here so that a bad download asks for no password; the root
  // helper checks its own copy again before installing it.
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(package->body.data()),
                                            package->body.size());
  // Must come before write_package: only bytes whose signature holds reach the disk and the
  // installer.
  if (auto verified = verify_update_package(services.public_key, bytes, release.signature); !verified) {
    return std::unexpected(map_update_error(verified.error()));
  }

  auto path = write_package(state.data_dir(), package->body);
  if (!path) return std::unexpected(std::move(path.error()));
  auto installed =
      services.installer->install({.file = *path, .signature = release.signature, .version = release.version});
  // The file goes whether or not the install succeeded. A separate error code keeps a failed
  // removal from hiding the installer's result.
  std::error_code ignored;
  std::filesystem::remove(*path, ignored);
  if (!installed) return std::unexpected(map_update_error(installed.error()));
  return {};
}

// The refusal and the release, for the page the lock loaded afresh: it says
// what failed and how to go on.
std::string update_failure_notice(const FoundRelease& release, const AppError& error) {
  std::string out;
  store::JsonWriter w(out);
  w.begin_object();
  w.plain_key("kind");
  w.string("update-failed");
  w.plain_key("error");
  w.value(error.serialize());
  w.plain_key("update");
  // Uses the same writer as the check's answer, so the page gets the release in the shape it
  // already reads, package address included.
  write_update_status(w, status_of_release(release));
  w.end_object();
  return out;
}

}  // namespace

std::string release_feed_address(const AppConfig& config) {
  std::string_view base = config.release_server_url;
  while (base.ends_with('/')) base.remove_suffix(1);
  std::string address(base);
  address += "/api/v1/desktop/releases/latest?channel=";
  // Any setting other than exactly "beta" asks for the stable channel, so an unknown value cannot
  // end up in the address.
  address += config.update_channel == "beta" ? "beta" : "stable";
  address += "&target={{target}}-{{arch}}&current={{current_version}}";
  return address;
}

AppError map_update_error(std::string_view reason, UpdateStep step) {
  const std::string_view failed =
      step == UpdateStep::check ? "Não foi possível procurar atualizações: " : "Não foi possível atualizar: ";
  return AppError::make("UPDATE_FAILED", std::string(failed) + std::string(reason));
}

AppResult<std::optional<FoundRelease>> find_update(AppState& state, UpdateStep step) {
  const AppConfig config = state.config().current();
  const UpdateServices services = state.services().get().update;
  std::string url = release_feed_address(config);
  // On an x86_64 build "{{target}}-{{arch}}" becomes "linux-x86_64". This has to precede the parse
  // below, since raw braces are not valid in a URI.
  replace_all(url, "{{target}}", kTarget);
  replace_all(url, "{{arch}}", kArch);
  replace_all(url, "{{current_version}}", kAppVersion);
  // Checks syntax only and drops the parsed result. A configured server without a scheme fails
  // here, before any request is made.
  if (!boost::urls::parse_absolute_uri(url)) {
    return std::unexpected(AppError::make("UPDATE_FAILED", "Endereço de atualização inválido"));
  }

  auto client = updater_client(services, step);
  if (!client) return std::unexpected(std::move(client.error()));
  auto response = updater_get(*client, url, kFeedBodyLimit, false, step);
  if (!response) return std::unexpected(std::move(response.error()));
  // The feed answers "nothing newer" with 204.
  if (response->status == 204) return std::nullopt;
  if (!response->success()) {
    return std::unexpected(
        map_update_error("o serviço de atualização respondeu com o status " + std::to_string(response->status), step));
  }
  auto answer = store::parse_json_text(response->body);
  if (!answer) return std::unexpected(map_update_error("resposta do serviço de atualização ilegível", step));
  // The key is the same "linux-x86_64" form that was sent as the target, and it selects the entry
  // under "platforms".
  auto release = read_release(std::move(*answer), std::string(kTarget) + "-" + std::string(kArch));
  if (!release) return std::unexpected(map_update_error(release.error(), step));

  const auto offered = parse_release_version(release->version);
  const auto running = parse_release_version(kAppVersion);
  if (!offered || !running) return std::unexpected(map_update_error("versão da atualização ilegível", step));
  // The feed's word is not enough: an offer that is not newer than the running version counts as
  // no update, not as an error.
  if (!is_newer_release(*offered, *running)) return std::nullopt;
  return std::optional<FoundRelease>(std::move(*release));
}

AppResult<UpdateStatus> check_for_update(AppState& state) {
  auto found = find_update(state, UpdateStep::check);
  if (!found) return std::unexpected(std::move(found.error()));
  // With no release the status starts from its defaults, so available stays false; the two lines
  // below fill in what holds in both cases.
  UpdateStatus status = *found ? status_of_release(**found) : UpdateStatus{};
  status.enabled = true;
  status.current = std::string(kAppVersion);
  if (*found) state.host().emit("update-available", update_status_to_json(status));
  return status;
}

CommandAnswer updates_check(AppState* state, CommandArgs&) {
  auto status = check_for_update(*state);
  if (!status) return reject(status.error());
  return update_status_to_json(*status);
}

CommandAnswer updates_install(AppState* state, CommandArgs&) {
  // Done before the lock, so a failed look-up or an absent update leaves the vault as it was.
  auto found = find_update(*state, UpdateStep::install);
  if (!found) return reject(found.error());
  if (!*found) return reject(AppError::make("NO_UPDATE", "Você já está na versão mais recente"));
  // Refers into `found`, which must therefore live until the function ends.
  const FoundRelease& release = **found;

  // Keys leave memory before any byte of the package arrives; a failure from
  // here on leaves the vault locked. A lock that ended the page leaves this
  // answer nobody to reach: the refusal is kept for the page that follows.
  const bool page_ended = state->lock(LockCause::update);
  if (auto installed = download_and_install(*state, release); !installed) {
    if (page_ended) state->kept_notices().keep(update_failure_notice(release, installed.error()));
    return reject(installed.error());
  }
  // Reached only after the installer reported success, so a failed update leaves the running
  // program up.
  state->host().restart_application();
  return answer_null();
}

CommandAnswer app_quit(AppState* state, CommandArgs&) {
  state->host().quit_application();
  return answer_null();
}

}  // namespace tessary::app::commands
