/*
 * Sorts a build's files by path into page, style sheet, entry script and chunks, refusing the
 * whole build at the first path that fits none; the layout holds indexes into `files`, so that
 * list must keep its order.
 */
#include "app/tools/build_files.h"

#include <string_view>

namespace tessary::app::tools {
namespace {

// A hashed name: `prefix`, then letters, digits, '-' or '_' (at least one), then `ext`.
bool is_hashed(std::string_view path, std::string_view prefix, std::string_view ext) {
  // The size test refuses an empty middle: "/assets/index-.css" is 18 characters, exactly prefix
  // plus ext.
  if (!path.starts_with(prefix) || !path.ends_with(ext) || path.size() <= prefix.size() + ext.size()) return false;
  const auto middle = path.substr(prefix.size(), path.size() - prefix.size() - ext.size());
  for (const char c : middle) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::expected<BuildLayout, std::string> check_build_files(const std::vector<BuildFile>& files) {
  BuildLayout layout;
  // Index 0 is both the layout's default and a valid position, so these flags tell whether a part
  // was found.
  bool page = false;
  bool style = false;
  bool entry = false;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string_view path = files[i].path;
    if (path == "/index.html") {
      page = true;
      layout.page = i;
    } else if (is_hashed(path, "/assets/index-", ".css")) {
      if (style) return std::unexpected("the interface build holds more than one style sheet");
      style = true;
      layout.style = i;
    } else if (is_hashed(path, "/assets/index-", ".js")) {
      if (entry) return std::unexpected("the interface build holds more than one entry script");
      entry = true;
      layout.entry = i;
    } else if (is_hashed(path, "/assets/chunk-", ".js")) {
      // Nothing sorts here: chunks come out in the order of `files`.
      layout.chunks.push_back(i);
    } else {
      return std::unexpected("the interface build holds a file it should not emit: " + files[i].path);
    }
  }
  if (!page || !style || !entry) {
    return std::unexpected(
        "the interface build must hold index.html, one assets/index-*.js and one assets/index-*.css");
  }
  // A plain text search for the full path, leading slash included: a page that names
  // "assets/index-1a2B.js" without it is refused.
  const auto& html = files[layout.page].bytes;
  if (html.find(files[layout.entry].path) == std::string::npos ||
      html.find(files[layout.style].path) == std::string::npos) {
    return std::unexpected("index.html does not refer to the built script and style sheet");
  }
  return layout;
}

}  // namespace tessary::app::tools
