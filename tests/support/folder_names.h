#pragma once
// The names a folder holds, for tests that check what a write left behind.

#include <filesystem>
#include <set>
#include <string>

namespace tessary::test {

inline std::set<std::string> names_in(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

}  // namespace tessary::test
