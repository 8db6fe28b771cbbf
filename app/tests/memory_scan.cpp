// Looks for texts in the memory of processes, as an attacker of the same
// user would: every readable mapping, resident pages only (the pagemap's
// present bit), read through /proc/PID/mem. Each text is looked for as
// UTF-8 and as UTF-16 (little-endian, the script engine's wide strings).
// Prints one line per text: "<count> <text>", the copies found in all the
// processes together, and one line per copy: "at <pid> <address> <mapping>
// <the bytes around it>", printable ASCII kept and every other byte a dot.
//   memory_scan <pid>... -- <text>...
#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::uint64_t kPresent = 1ULL << 63;

struct Mapping {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::string name;
};

// The readable mappings of `pid` that have resident pages.
std::vector<Mapping> resident_mappings(const std::string& pid) {
  std::vector<Mapping> out;
  std::ifstream smaps("/proc/" + pid + "/smaps");
  Mapping current;
  bool readable = false;
  for (std::string line; std::getline(smaps, line);) {
    if (line.starts_with("Rss:")) {
      if (readable && std::stoull(line.substr(4)) > 0) out.push_back(current);
      continue;
    }
    const auto dash = line.find('-');
    const auto space = line.find(' ');
    if (dash == std::string::npos || space == std::string::npos || dash > space) continue;
    if (line.find_first_not_of("0123456789abcdef") != dash) continue;
    std::istringstream fields(line);
    std::string range, perms, offset, device, inode, name;
    fields >> range >> perms >> offset >> device >> inode;
    std::getline(fields >> std::ws, name);
    current = Mapping{std::stoull(range.substr(0, dash), nullptr, 16), std::stoull(range.substr(dash + 1), nullptr, 16),
                      name};
    readable = perms[0] == 'r' && name != "[vvar]" && name != "[vsyscall]";
  }
  return out;
}

struct Needle {
  std::string text;
  std::string bytes;
  int count = 0;
};

std::string utf16(const std::string& text) {
  std::string out;
  for (char c : text) out += {c, '\0'};
  return out;
}

// Counts the needles in [start, end) of `mem`, where `pagemap` says a page is resident.
void scan(int mem, int pagemap, const std::string& pid, const Mapping& m, std::vector<Needle>& needles,
          std::size_t longest) {
  const std::uint64_t page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  std::vector<std::uint64_t> entries(4096);
  std::string run;
  std::uint64_t run_start = 0;
  auto flush = [&] {
    for (auto& n : needles) {
      for (auto at = run.find(n.bytes); at != std::string::npos; at = run.find(n.bytes, at + 1)) {
        ++n.count;
        const auto from = at > 96 ? at - 96 : 0;
        std::string around = run.substr(from, std::min<std::size_t>(run.size() - from, 96 + n.bytes.size() + 96));
        for (char& c : around) c = c >= 0x20 && c < 0x7F ? c : '.';
        std::printf("at %s %#llx %s %s\n", pid.c_str(), static_cast<unsigned long long>(run_start + at),
                    m.name.empty() ? "[anon]" : m.name.c_str(), around.c_str());
      }
    }
    run.clear();
  };
  for (std::uint64_t addr = m.start; addr < m.end;) {
    const std::uint64_t pages = std::min<std::uint64_t>(entries.size(), (m.end - addr) / page);
    const auto got = pread(pagemap, entries.data(), pages * 8, static_cast<off_t>(addr / page * 8));
    if (got <= 0) break;
    for (std::uint64_t i = 0; i < static_cast<std::uint64_t>(got) / 8; ++i, addr += page) {
      std::string bytes(page, '\0');
      if ((entries[i] & kPresent) == 0 ||
          pread(mem, bytes.data(), page, static_cast<off_t>(addr)) != static_cast<ssize_t>(page)) {
        flush();
        continue;
      }
      if (run.empty()) run_start = addr;
      run += bytes;
      // A run is searched in parts that overlap by one byte less than the
      // longest needle: a copy across the cut is found once, in the next part.
      if (run.size() >= (1U << 20)) {
        flush();
        run = bytes.substr(page - (longest - 1));
        run_start = addr + page - (longest - 1);
      }
    }
  }
  flush();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> pids;
  std::vector<Needle> needles;
  bool texts = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") texts = true;
    else if (texts) {
      needles.push_back({arg, arg});
      needles.push_back({arg, utf16(arg)});
    } else pids.push_back(arg);
  }
  if (pids.empty() || needles.empty()) {
    std::fprintf(stderr, "usage: memory_scan <pid>... -- <text>...\n");
    return 2;
  }
  std::size_t longest = 0;
  for (const auto& n : needles) longest = std::max(longest, n.bytes.size());
  for (const auto& pid : pids) {
    const int mem = open(("/proc/" + pid + "/mem").c_str(), O_RDONLY);
    const int pagemap = open(("/proc/" + pid + "/pagemap").c_str(), O_RDONLY);
    if (mem < 0 || pagemap < 0) {
      std::fprintf(stderr, "memory_scan: cannot read the memory of %s: %s\n", pid.c_str(), std::strerror(errno));
      return 1;
    }
    for (const auto& m : resident_mappings(pid)) scan(mem, pagemap, pid, m, needles, longest);
    close(mem);
    close(pagemap);
  }
  for (std::size_t i = 0; i < needles.size(); i += 2) {
    std::printf("%d %s\n", needles[i].count + needles[i + 1].count, needles[i].text.c_str());
  }
  return 0;
}
