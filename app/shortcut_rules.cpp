/*
 * Checks shortcut texts and translates them into accelerators, with no state beyond constant
 * tables. shortcut_accelerator cuts the text at each "+", looks up every part but the last as a
 * modifier and the last as the key, and joins the results in the order written. The first bad part
 * ends the work with its message. is_allowed_shortcut is a separate, stricter test that the
 * translation does not consult.
 */
#include "app/shortcut_rules.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>
#include <vector>

namespace tessary::app {
namespace {

std::string ascii_lowered(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Modifier names (lower case) and the grabber's spelling.
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kModifiers{{
    {"ctrl", "<Ctrl>"},
    {"control", "<Ctrl>"},
    {"cmdorctrl", "<Ctrl>"},
    {"commandorcontrol", "<Ctrl>"},
    {"alt", "<Alt>"},
    {"option", "<Alt>"},
    {"shift", "<Shift>"},
    {"super", "<Super>"},
    {"meta", "<Super>"},
}};

// Named keys (lower case) and their X keysym names.
constexpr std::array<std::pair<std::string_view, std::string_view>, 18> kNamedKeys{{
    {"space", "space"},
    {"enter", "Return"},
    {"return", "Return"},
    {"tab", "Tab"},
    {"escape", "Escape"},
    {"esc", "Escape"},
    {"backspace", "BackSpace"},
    {"delete", "Delete"},
    {"insert", "Insert"},
    {"home", "Home"},
    {"end", "End"},
    {"pageup", "Page_Up"},
    {"pagedown", "Page_Down"},
    {"up", "Up"},
    {"down", "Down"},
    {"left", "Left"},
    {"right", "Right"},
    {"plus", "plus"},
}};

// The returned view points into the constant table, so it stays valid after the lower-cased copy
// is gone.
std::expected<std::string_view, std::string> modifier(std::string_view part) {
  const auto name = ascii_lowered(part);
  for (const auto& [key, accel] : kModifiers) {
    if (name == key) return accel;
  }
  return std::unexpected("modificador desconhecido \"" + std::string(part) + "\"");
}

std::expected<std::string, std::string> key(std::string_view part) {
  if (part.size() == 1 && std::isalnum(static_cast<unsigned char>(part[0]))) {
    return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(part[0]))));
  }
  const auto name = ascii_lowered(part);
  // At most two digits follow the "f", so stoi cannot overflow. "f12" gives "F12", while "F05" and
  // "F25" fail the range test below and end as unknown keys. A lone "f" was already taken as a
  // letter above.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f' &&
      std::all_of(name.begin() + 1, name.end(), [](unsigned char c) { return std::isdigit(c); })) {
    const int n = std::stoi(name.substr(1));
    if (n >= 1 && n <= 24 && name[1] != '0') return "F" + std::to_string(n);
  }
  for (const auto& [k, sym] : kNamedKeys) {
    if (name == k) return std::string(sym);
  }
  // Reached when the text ends in a modifier, as "Ctrl+Alt" does: the message then names the
  // missing key instead of calling "Alt" unknown.
  for (const auto& [m, accel] : kModifiers) {
    if (name == m) return std::unexpected(std::string("falta a tecla principal depois dos modificadores"));
  }
  return std::unexpected("tecla desconhecida \"" + std::string(part) + "\"");
}

std::vector<std::string_view> split_plus(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // The index runs one past the last character to push the final part, so the result has at least
  // one element and back() is valid. "Ctrl+" gives "Ctrl" and an empty part. The views point into
  // `text`.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '+') {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

}  // namespace

// Letter case counts here: "ctrl+alt+n" is refused, although shortcut_accelerator would translate
// it.
bool is_allowed_shortcut(std::string_view text) {
  static constexpr std::array<std::string_view, 5> kAllowed{"", "Ctrl+Alt+N", "Ctrl+Shift+Space", "Ctrl+Alt+Space",
                                                            "Ctrl+Shift+K"};
  return std::ranges::find(kAllowed, text) != kAllowed.end();
}

std::expected<std::string, std::string> shortcut_accelerator(std::string_view text) {
  if (text.empty()) return std::unexpected(std::string("atalho vazio"));
  const auto parts = split_plus(text);
  std::string accel;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    if (parts[i].empty()) return std::unexpected(std::string("parte vazia entre os sinais \"+\""));
    auto m = modifier(parts[i]);
    if (!m) return std::unexpected(m.error());
    // Compares the translated spelling, so aliases count as repeats: "Ctrl+Control+N" is refused
    // because both become "<Ctrl>".
    if (accel.find(*m) != std::string::npos) {
      return std::unexpected("modificador repetido \"" + std::string(parts[i]) + "\"");
    }
    accel += *m;
  }
  if (parts.back().empty()) return std::unexpected(std::string("falta a tecla principal depois do \"+\""));
  auto k = key(parts.back());
  if (!k) return std::unexpected(k.error());
  return accel + *k;
}

std::string shortcut_failure_message(std::string_view shortcut, std::string_view error) {
  return "Não foi possível usar " + std::string(shortcut) + ": " + std::string(error);
}

}  // namespace tessary::app
