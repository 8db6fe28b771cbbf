#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <vector>

namespace tessary::app::tools {

// One file of the interface build, its path relative to the build folder
// ("/index.html", "/assets/index-1a2B.js").
struct BuildFile {
  std::string path;
  std::string bytes;
};

// Where the parts of a checked build sit in its file list.
struct BuildLayout {
  std::size_t page = 0;
  std::size_t style = 0;
  std::size_t entry = 0;            // the script the page loads
  std::vector<std::size_t> chunks;  // scripts loaded later, by path order
};

// Checks that `files` are exactly what the interface build emits, so nothing
// else gets embedded and served: index.html, one style sheet
// assets/index-<hash>.css, one entry script assets/index-<hash>.js, and any
// number of chunks assets/chunk-<name>-<hash>.js; the page must refer to the
// entry script and the style sheet. On refusal, says why.
[[nodiscard]] std::expected<BuildLayout, std::string> check_build_files(const std::vector<BuildFile>& files);

}  // namespace tessary::app::tools
