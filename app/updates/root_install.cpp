#include "app/updates/root_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <string_view>
#include <system_error>
#include <utility>

#include "app/updates/package_signature.h"

namespace tessary::app {
namespace {

using Outcome = RootInstallOutcome;

constexpr std::size_t kPackageLimit = 512u << 20;
constexpr std::string_view kPackageName = "tessary";

// What dpkg and apt-get see: the system's own paths and nothing of the caller.
const std::vector<std::string> kToolEnvironment = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LC_ALL=C",
                                                   "DEBIAN_FRONTEND=noninteractive"};

// The copy's folder, removed with what it holds when the install is over.
class CopyFolder {
 public:
  explicit CopyFolder(std::filesystem::path dir) : dir_(std::move(dir)) {}
  ~CopyFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  CopyFolder(const CopyFolder&) = delete;
  CopyFolder& operator=(const CopyFolder&) = delete;
  [[nodiscard]] std::filesystem::path package() const { return dir_ / "tessary.deb"; }

 private:
  std::filesystem::path dir_;
};

// A file descriptor closed with its holder.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  [[nodiscard]] int get() const { return fd_; }

 private:
  int fd_;
};

// apt-get reads an argument as a file only when it looks like one: an
// absolute path of plain letters, digits and "/._-" (no ":", "=" or blank
// that would make a package name of it), ending in ".deb".
bool apt_reads_as_file(const std::string& path) {
  if (!path.starts_with('/') || !path.ends_with(".deb") || path.find("/.") != std::string::npos) return false;
  for (const char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!plain && c != '/' && c != '.' && c != '_' && c != '-') return false;
  }
  return true;
}

// A Debian version as dpkg writes one: a digit first, then letters, digits
// and ".+~:-". A leading "v" of the feed's version is not part of it.
std::optional<std::string> debian_version(std::string_view offered) {
  if (offered.starts_with('v')) offered.remove_prefix(1);
  if (offered.empty() || offered.size() > 64 || offered[0] < '0' || offered[0] > '9') return std::nullopt;
  for (const char c : offered) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!plain && std::string_view(".+~:-").find(c) == std::string_view::npos) return std::nullopt;
  }
  return std::string(offered);
}

std::expected<CopyFolder, Outcome> make_copy_folder(const std::filesystem::path& store) {
  // Whoever may write in the store's parent could put a folder of their own
  // in the store's place between this check and the copy: the parent is
  // this user's and written by no one else, as the store is entered by no one else.
  const auto parent = store.parent_path().empty() ? std::filesystem::path(".") : store.parent_path();
  const Fd up(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  if (up.get() < 0 || ::fstat(up.get(), &info) != 0) return std::unexpected(Outcome::unsafe_store);
  if (info.st_uid != ::geteuid() || (info.st_mode & 022) != 0) return std::unexpected(Outcome::unsafe_store);
  const Fd dir(::openat(up.get(), store.filename().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir.get() < 0 || ::fstat(dir.get(), &info) != 0) return std::unexpected(Outcome::unsafe_store);
  if (info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) return std::unexpected(Outcome::unsafe_store);
  // mkdtemp puts only letters and digits in place of the X's.
  std::string name = (store / "XXXXXX").string();
  if (!apt_reads_as_file(name + "/tessary.deb")) return std::unexpected(Outcome::unsafe_store);
  if (::mkdtemp(name.data()) == nullptr) return std::unexpected(Outcome::unsafe_store);
  return std::expected<CopyFolder, Outcome>(std::in_place, name);
}

// Reads all of an open plain file of at most the package limit.
std::optional<std::vector<std::uint8_t>> read_plain_file(int fd, bool own_only) {
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  if (info.st_size < 0 || static_cast<std::uint64_t>(info.st_size) > kPackageLimit) return std::nullopt;
  if (own_only && (info.st_uid != ::geteuid() || info.st_nlink != 1 || (info.st_mode & 022) != 0)) return std::nullopt;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    done += static_cast<std::size_t>(n);
  }
  return bytes;
}

bool write_copy(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  const Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.get() < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return ::fsync(fd.get()) == 0;
}

// The offered file, copied as it is now into the helper's own folder.
bool copy_offered(const std::filesystem::path& offered, const std::filesystem::path& copy) {
  const Fd in(::open(offered.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  auto bytes = read_plain_file(in.get(), false);
  return bytes && write_copy(copy, *bytes);
}

// The copy as the helper reads it back: what is verified is what apt reads.
std::optional<std::vector<std::uint8_t>> read_copy(const std::filesystem::path& copy) {
  const Fd in(::open(copy.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  return read_plain_file(in.get(), true);
}

std::optional<std::string> tool_output(const RootInstallSetup& setup, std::vector<std::string> argv) {
  auto ran = setup.run({.argv = std::move(argv), .environment = kToolEnvironment, .capture_output = true});
  if (!ran || ran->exit_code != 0) return std::nullopt;
  while (!ran->out.empty() && (ran->out.back() == '\n' || ran->out.back() == ' ')) ran->out.pop_back();
  return std::move(ran->out);
}

bool tool_succeeds(const RootInstallSetup& setup, std::vector<std::string> argv) {
  auto ran = setup.run({.argv = std::move(argv), .environment = kToolEnvironment});
  return ran && ran->exit_code == 0;
}

std::optional<std::map<std::string, std::string>> control_fields(const RootInstallSetup& setup,
                                                                 const std::filesystem::path& copy) {
  auto out = tool_output(setup, {"/usr/bin/dpkg-deb", "--field", copy.string(), "Package", "Version", "Architecture"});
  if (!out) return std::nullopt;
  std::map<std::string, std::string> fields;
  std::string_view rest = *out;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    const auto colon = line.find(": ");
    if (colon != std::string_view::npos) fields[std::string(line.substr(0, colon))] = line.substr(colon + 2);
  }
  return fields;
}

// The version dpkg holds as installed ("ii"), if any.
std::optional<std::string> installed_version(const RootInstallSetup& setup) {
  auto out = tool_output(setup, {"/usr/bin/dpkg-query", "--show", "--showformat=${db:Status-Abbrev}|${Version}",
                                 std::string(kPackageName)});
  if (!out || !out->starts_with("ii ")) return std::nullopt;
  const auto bar = out->find('|');
  if (bar == std::string::npos || bar + 1 == out->size()) return std::nullopt;
  return out->substr(bar + 1);
}

bool versions_compare(const RootInstallSetup& setup, const std::string& a, std::string_view relation,
                      const std::string& b) {
  return tool_succeeds(setup, {"/usr/bin/dpkg", "--compare-versions", a, std::string(relation), b});
}

// The control fields against the offered version and the system.
Outcome check_control(const RootInstallSetup& setup, const std::filesystem::path& copy, const std::string& version) {
  auto fields = control_fields(setup, copy);
  if (!fields || !fields->contains("Package") || !fields->contains("Version") || !fields->contains("Architecture")) {
    return Outcome::unreadable_control;
  }
  if ((*fields)["Package"] != kPackageName) return Outcome::other_package;
  const auto architecture = tool_output(setup, {"/usr/bin/dpkg", "--print-architecture"});
  if (!architecture || (*fields)["Architecture"] != *architecture) return Outcome::other_architecture;
  const std::string& packaged = (*fields)["Version"];
  if (!debian_version(packaged) || !versions_compare(setup, packaged, "eq", version)) return Outcome::other_version;
  const auto installed = installed_version(setup);
  if (!installed) return Outcome::unknown_installed;
  if (!versions_compare(setup, packaged, "gt", *installed)) return Outcome::not_newer;
  return Outcome::installed;
}

Outcome install_copy(const RootInstallSetup& setup, const std::filesystem::path& copy, const std::string& version) {
  if (!tool_succeeds(setup, {"/usr/bin/apt-get", "install", "--yes", copy.string()})) return Outcome::apt_failed;
  // apt-get's exit status alone does not say the package went in.
  const auto installed = installed_version(setup);
  if (!installed || !versions_compare(setup, *installed, "eq", version)) return Outcome::not_installed;
  return Outcome::installed;
}

}  // namespace

RootInstallOutcome install_offered_package(const RootInstallSetup& setup, const OfferedPackage& offered) {
  const auto version = debian_version(offered.version);
  if (!version || offered.file.empty()) return Outcome::bad_request;
  auto folder = make_copy_folder(setup.store);
  if (!folder) return folder.error();
  const auto copy = folder->package();
  if (!copy_offered(offered.file, copy)) return Outcome::unreadable_package;
  const auto bytes = read_copy(copy);
  if (!bytes) return Outcome::unreadable_package;
  if (!verify_update_package(setup.public_key, *bytes, offered.signature)) return Outcome::bad_signature;
  if (const auto checked = check_control(setup, copy, *version); checked != Outcome::installed) return checked;
  return install_copy(setup, copy, *version);
}

}  // namespace tessary::app
