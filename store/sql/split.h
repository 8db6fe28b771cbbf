#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessary::store::sql {

// Cuts a script into statements at ";" outside single quotes and
// dollar-quoted bodies ("$$ ... $$", "$tag$ ... $tag$"); "--" comments are
// dropped up to the end of their line; pieces are trimmed and empty ones left
// out. A DO block quoted with "$$" stays one statement with its inner ";".
[[nodiscard]] std::vector<std::string> split_sql_statements(std::string_view script);

}  // namespace tessary::store::sql
