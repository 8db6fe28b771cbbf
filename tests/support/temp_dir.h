#pragma once
// A fresh folder under the system temp folder, removed with everything in it
// when the object goes. Shared by the tests of every layer.

#include <filesystem>

namespace tessary::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace tessary::test
