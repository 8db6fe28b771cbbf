#include "store/temporary_record.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <span>

#include "store/atomic_file.h"
#include "store/log.h"

namespace tessary::store {
namespace {

// A path may hold any byte but NUL: the line ends and the escape itself are escaped.
std::string escape_line(const std::string& path) {
  std::string out;
  for (const char c : path) {
    if (c == '%') {
      out += "%25";
    } else if (c == '\n') {
      out += "%0A";
    } else if (c == '\r') {
      out += "%0D";
    } else {
      out += c;
    }
  }
  return out;
}

std::string unescape_line(std::string_view line) {
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const std::string_view code = line.substr(i, 3);
    if (code == "%25" || code == "%0A" || code == "%0D") {
      out += code == "%25" ? '%' : code == "%0A" ? '\n' : '\r';
      i += 2;
    } else {
      out += line[i];
    }
  }
  return out;
}

std::string absolute_text(const std::filesystem::path& path) {
  std::error_code ec;
  const auto absolute = std::filesystem::absolute(path, ec);
  return (ec ? path : absolute).lexically_normal().string();
}

// Whether the folder that held a leftover can be looked in now. A folder
// that is missing (an unmounted drive or share) says nothing of the file.
bool folder_present(const std::string& path) {
  struct stat st {};
  const auto folder = std::filesystem::path(path).parent_path();
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether a leftover whose lstat failed is known gone: the file is absent
// from a folder that is there to look in.
bool known_gone(const std::string& path) {
  if (errno != ENOENT && errno != ENOTDIR) return false;
  return folder_present(path);
}

// Removes one leftover; true when its entry must stay (the file is still
// there and could not be removed, or its folder is not there to tell).
bool remove_leftover(const std::string& path, int (*unlink_file)(const char*)) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return !known_gone(path);
  // Only the program's own kind of file is removed; a link, a folder or a
  // name it never makes is left as it is.
  if (!S_ISREG(st.st_mode) || !path.ends_with(".tmp")) return false;
  if (unlink_file(path.c_str()) == 0) {
    store_log()->info("temporário deixado por uma gravação interrompida removido: {}", path);
    return false;
  }
  // Gone since the look (its folder unmounted, or the file removed by
  // another hand): only a folder that is there says the file is gone.
  if (errno == ENOENT) {
    if (::lstat(path.c_str(), &st) != 0 && known_gone(path)) return false;
    store_log()->info("o temporário {} sumiu junto com a sua pasta; fica registrado até a pasta voltar", path);
    return true;
  }
  store_log()->warn("não foi possível remover o temporário {} deixado por uma gravação interrompida: {}", path,
                    std::error_code(errno, std::generic_category()).message());
  return true;
}

}  // namespace

TemporaryRecord::TemporaryRecord(std::filesystem::path file, int (*unlink_file)(const char*))
    : file_(std::move(file)), unlink_file_(unlink_file) {}

std::vector<std::string> TemporaryRecord::read_locked() const {
  std::ifstream in(file_, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = std::min(text.find('\n', start), text.size());
    if (end > start) lines.push_back(unescape_line(std::string_view(text).substr(start, end - start)));
    start = end + 1;
  }
  return lines;
}

std::optional<std::error_code> TemporaryRecord::write_locked(const std::vector<std::string>& lines) const {
  std::string text;
  for (const auto& line : lines) text += escape_line(line) + "\n";
  std::filesystem::path temporary = file_;
  temporary += ".tmp";
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  return replace_file_atomically(
      file_, bytes, AtomicWrite{.temporary = temporary, .new_folder_mode = std::filesystem::perms::owner_all});
}

std::vector<std::string> TemporaryRecord::swept_locked(const std::vector<std::string>& lines) const {
  std::vector<std::string> kept;
  for (const auto& line : lines) {
    if (live_.contains(line) || remove_leftover(line, unlink_file_)) kept.push_back(line);
  }
  return kept;
}

void TemporaryRecord::sweep() {
  std::lock_guard lock(mutex_);
  const auto lines = read_locked();
  if (lines.empty()) return;
  const auto kept = swept_locked(lines);
  if (kept != lines) (void)write_locked(kept);
}

std::optional<std::error_code> TemporaryRecord::enter(const std::filesystem::path& temporary) {
  const std::string path = absolute_text(temporary);
  std::lock_guard lock(mutex_);
  auto lines = swept_locked(read_locked());
  lines.push_back(path);
  if (auto failed = write_locked(lines)) return failed;
  live_.insert(path);
  return std::nullopt;
}

void TemporaryRecord::leave(const std::filesystem::path& temporary) {
  const std::string path = absolute_text(temporary);
  std::lock_guard lock(mutex_);
  if (const auto it = live_.find(path); it != live_.end()) live_.erase(it);
  auto lines = read_locked();
  const auto it = std::ranges::find(lines, path);
  if (it == lines.end()) return;
  lines.erase(it);
  if (write_locked(lines)) store_log()->debug("o registro de temporários não foi regravado; a próxima limpeza o faz");
}

std::vector<std::filesystem::path> TemporaryRecord::entries() const {
  std::lock_guard lock(mutex_);
  const auto lines = read_locked();
  return {lines.begin(), lines.end()};
}

}  // namespace tessary::store
