#include "store/sql/split.h"

namespace tessary::store::sql {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Letters and digits of a dollar-quote tag; bytes of multi-byte UTF-8
// characters are taken as letters.
bool is_tag_char(char c) {
  auto u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u >= 0x80;
}

void flush(std::string& current, std::vector<std::string>& out) {
  std::size_t b = 0, e = current.size();
  while (b < e && is_blank(current[b])) ++b;
  while (e > b && is_blank(current[e - 1])) --e;
  if (e > b) out.emplace_back(current.substr(b, e - b));
  current.clear();
}

}  // namespace

std::vector<std::string> split_sql_statements(std::string_view s) {
  std::vector<std::string> out;
  std::string current;
  std::size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == '\'') {
      std::size_t end = s.find('\'', i + 1);
      end = end == std::string_view::npos ? s.size() : end + 1;
      current.append(s.substr(i, end - i));
      i = end;
    } else if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
      std::size_t nl = s.find('\n', i);
      if (nl == std::string_view::npos) break;
      current.push_back('\n');
      i = nl + 1;
    } else if (c == '$') {
      std::size_t j = i + 1;
      while (j < s.size() && is_tag_char(s[j])) ++j;
      // Only "$name$" opens a body; anything else ("$1") is ordinary text and
      // the character after it is walked normally (it may end the statement).
      if (j >= s.size() || s[j] != '$') {
        current.append(s.substr(i, j - i));
        i = j;
        continue;
      }
      std::string_view tag = s.substr(i, j + 1 - i);
      current.append(tag);
      i = j + 1;
      // Dollar-quoted body: everything up to the same tag again.
      while (i < s.size()) {
        current.push_back(s[i]);
        ++i;
        if (current.back() == '$' && current.ends_with(tag)) break;
      }
    } else if (c == ';') {
      flush(current, out);
      ++i;
    } else {
      current.push_back(c);
      ++i;
    }
  }
  flush(current, out);
  return out;
}

}  // namespace tessary::store::sql
