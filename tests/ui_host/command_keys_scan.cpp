// Build-time tool: reads the command table and the command sources and
// writes, for each command, the argument keys its body reads (in reading
// order, through the helpers that take its CommandArgs), as a C++ source.
//   command_keys_scan OUT.cpp COMMAND_TABLE.cpp SOURCE...
// The arguments have no declaration of their own; this reads them off the
// one place they exist, the reader calls.

#include <cctype>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Read {
  std::string key;     // a literal key, or empty with `param` naming the key parameter
  std::string param;   // the helper's key parameter, resolved at the call site
  std::string helper;  // a call of another reading helper instead of a read
  std::string helper_literal;
  bool required = true;
};

struct Function {
  std::vector<Read> reads;
  std::vector<std::string> key_params;  // string_view parameters, in order
  std::string default_key;              // `= "…"` of a key parameter in its declaration
};

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Drops // comments and string contents stay as they are.
std::string strip_comments(const std::string& text) {
  std::string out;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      out += c;
      if (c == '\\' && i + 1 < text.size()) out += text[++i];
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      while (i < text.size() && text[i] != '\n') ++i;
      out += '\n';
      continue;
    }
    out += c;
  }
  return out;
}

std::size_t matching_brace(const std::string& text, std::size_t open) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = open; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    else if (c == '{') ++depth;
    else if (c == '}' && --depth == 0) return i;
  }
  return std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fputs("usage: command_keys_scan OUT.cpp COMMAND_TABLE.cpp SOURCE...\n", stderr);
    return 2;
  }
  const std::string table = strip_comments(slurp(argv[2]));
  const std::regex row(
      R"re(CommandEntry\{"([a-z0-9_]+)",\s*(?:true|false),\s*(?:true|false),\s*&([A-Za-z0-9_:]+)\})re");
  std::vector<std::pair<std::string, std::string>> rows;
  for (std::sregex_iterator it(table.begin(), table.end(), row), end; it != end; ++it) {
    std::string fn = (*it)[2];
    if (const auto colons = fn.rfind("::"); colons != std::string::npos) fn = fn.substr(colons + 2);
    rows.emplace_back((*it)[1], fn);
  }

  std::map<std::string, Function> functions;
  std::vector<std::string> headers;
  const std::regex param_re(R"(CommandArgs\s*&\s*(\w*))");
  const std::regex key_param_re(R"(std::string_view\s+(\w+))");
  const std::regex read_re(
      R"re(\b(\w+)\s*\.\s*(text|opt_text|texts|boolean|i64|opt_any|record|opt_record)\s*\(\s*(?:"([^"]*)"|(\w+)))re");
  const std::regex call_re(R"(\b(\w+)\s*\()");
  for (int i = 3; i < argc; ++i) {
    const std::string path = argv[i];
    const std::string text = strip_comments(slurp(path));
    if (path.ends_with(".h")) {
      headers.push_back(text);
      continue;
    }
    for (std::size_t at = text.find("CommandArgs"); at != std::string::npos; at = text.find("CommandArgs", at + 1)) {
      // A definition: "name(… CommandArgs& args …) {".
      const auto open_paren = text.rfind('(', at);
      const auto close_paren = text.find(')', at);
      if (open_paren == std::string::npos || close_paren == std::string::npos) continue;
      if (text.find_first_of(";{}", open_paren) < close_paren) continue;
      auto after = text.find_first_not_of(" \t\n", close_paren + 1);
      if (after == std::string::npos || text[after] != '{') continue;
      auto name_end = text.find_last_not_of(" \t\n", open_paren - 1);
      auto name_start = name_end;
      while (name_start > 0 &&
             (std::isalnum(static_cast<unsigned char>(text[name_start - 1])) || text[name_start - 1] == '_')) {
        --name_start;
      }
      const std::string name = text.substr(name_start, name_end - name_start + 1);
      const std::string params = text.substr(open_paren + 1, close_paren - open_paren - 1);
      std::smatch pm;
      if (!std::regex_search(params, pm, param_re)) continue;
      const std::string var = pm[1];
      Function fn;
      for (std::sregex_iterator k(params.begin(), params.end(), key_param_re), end; k != end; ++k) {
        fn.key_params.push_back((*k)[1]);
      }
      const auto close = matching_brace(text, after);
      const std::string body = text.substr(after, close - after);
      // Reads and calls, in the order they appear.
      std::map<std::size_t, Read> ordered;
      for (std::sregex_iterator r(body.begin(), body.end(), read_re), end; r != end; ++r) {
        if ((*r)[1] != var) continue;
        Read read;
        const std::string kind = (*r)[2];
        read.required = !kind.starts_with("opt_");
        if ((*r)[3].matched) read.key = (*r)[3];
        else read.param = (*r)[4];
        ordered[static_cast<std::size_t>(r->position())] = read;
      }
      for (std::sregex_iterator c(body.begin(), body.end(), call_re), end; c != end; ++c) {
        const std::string callee = (*c)[1];
        if (callee == name || var.empty()) continue;
        const auto args_start = static_cast<std::size_t>(c->position() + c->length());
        const auto args_end = body.find(')', args_start);
        const std::string call_args = body.substr(args_start, args_end - args_start);
        if (!std::regex_search(call_args, std::regex("\\b" + var + "\\b"))) continue;
        Read read;
        read.helper = callee;
        std::smatch lit;
        if (std::regex_search(call_args, lit, std::regex(R"re("([^"]*)")re"))) read.helper_literal = lit[1];
        ordered.emplace(static_cast<std::size_t>(c->position()), read);
      }
      for (auto& [pos, read] : ordered) fn.reads.push_back(read);
      functions[name] = fn;
    }
  }
  // Default key values declared in the headers ("…, std::string_view key = \"admin\")").
  for (auto& [name, fn] : functions) {
    for (const auto& h : headers) {
      std::smatch m;
      if (std::regex_search(h, m,
                            std::regex("\\b" + name + R"re(\s*\([^)]*std::string_view\s+\w+\s*=\s*"([^"]*)")re"))) {
        fn.default_key = m[1];
      }
    }
  }

  // Flattens a function's reads; `literal` names the key of its key parameter.
  struct Key {
    std::string key;
    bool required;
  };
  std::function<void(const std::string&, const std::string&, int, std::vector<Key>&)> flatten =
      [&](const std::string& name, const std::string& literal, int depth, std::vector<Key>& out) {
        const auto it = functions.find(name);
        if (it == functions.end() || depth > 4) return;
        for (const auto& r : it->second.reads) {
          if (!r.helper.empty()) {
            if (functions.contains(r.helper)) flatten(r.helper, r.helper_literal, depth + 1, out);
            continue;
          }
          std::string key = r.key;
          if (key.empty()) key = !literal.empty() ? literal : it->second.default_key;
          if (key.empty()) continue;
          bool seen = false;
          for (const auto& k : out) seen = seen || k.key == key;
          if (!seen) out.push_back({key, r.required});
        }
      };

  std::ofstream out(argv[1], std::ios::binary);
  out << "// Generated by command_keys_scan from the command sources; do not edit.\n"
         "#include \"tests/ui_host/command_export.h\"\n\nnamespace tessary::test_host {\n\n"
         "const std::vector<CommandKeys>& scanned_command_keys() {\n  static const std::vector<CommandKeys> keys{\n";
  for (const auto& [command, fn] : rows) {
    std::vector<Key> keys;
    flatten(fn, "", 0, keys);
    out << "      {\"" << command << "\", " << (functions.contains(fn) ? "true" : "false") << ", {";
    for (std::size_t i = 0; i < keys.size(); ++i) {
      out << (i ? ", " : "") << "{\"" << keys[i].key << "\", " << (keys[i].required ? "true" : "false") << "}";
    }
    out << "}},\n";
  }
  out << "  };\n  return keys;\n}\n\n}  // namespace tessary::test_host\n";
  return out ? 0 : 1;
}
