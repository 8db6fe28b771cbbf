/*
 * Pins down three pure functions with tables of cases: which shortcut texts are allowed, how a
 * shortcut text becomes an accelerator string or an error message, and how two tick counts become
 * idle seconds. The allowed list is an exact comparison, while the translation is looser and takes
 * aliases and any letter case, so a text can translate and still be refused. The error texts are
 * compared word for word, so a change of wording has to be made here too.
 */
#include "app/shortcut_rules.h"

#include <limits>

#include <gtest/gtest.h>

#include "app/platform/session_idle.h"

namespace tessary::app {
namespace {

TEST(AllowedShortcut, AcceptsExactlyTheFiveTexts) {
  struct Case {
    const char* text;
    bool allowed;
  };
  const Case cases[] = {
      {"", true},
      {"Ctrl+Alt+N", true},
      {"Ctrl+Shift+Space", true},
      {"Ctrl+Alt+Space", true},
      {"Ctrl+Shift+K", true},
      {"ctrl+alt+n", false},
      {"Ctrl+Alt+n", false},
      {"Ctrl+Alt+N ", false},
      {" Ctrl+Alt+N", false},
      {"Alt+Ctrl+N", false},
      {"Shift+Ctrl+K", false},
      {"Ctrl + Alt + N", false},
      {"Ctrl+Alt+K", false},
      {"Control+Alt+N", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_allowed_shortcut(c.text), c.allowed) << '"' << c.text << '"';
  // The visible text has ten characters, and the explicit length of 11 keeps the NUL after them. A
  // plain const char* case would stop at the NUL and turn into the allowed text.
  EXPECT_FALSE(is_allowed_shortcut(std::string_view("Ctrl+Alt+N\0", 11)));
}

// Aliases collapse onto one modifier: control and CmdOrCtrl give Ctrl, and Meta gives Super. Named
// keys are renamed, as Enter is to Return, and a key with no modifier, such as Escape, is
// accepted.
TEST(ShortcutAccelerator, TranslatesModifiersAndKeys) {
  struct Case {
    const char* text;
    const char* accelerator;
  };
  const Case cases[] = {
      {"Ctrl+Alt+N", "<Ctrl><Alt>N"},
      {"Ctrl+Shift+Space", "<Ctrl><Shift>space"},
      {"Ctrl+Alt+Space", "<Ctrl><Alt>space"},
      {"Ctrl+Shift+K", "<Ctrl><Shift>K"},
      {"control+alt+n", "<Ctrl><Alt>N"},
      {"CmdOrCtrl+Shift+7", "<Ctrl><Shift>7"},
      {"Super+F12", "<Super>F12"},
      {"Alt+F1", "<Alt>F1"},
      {"Meta+Enter", "<Super>Return"},
      {"Ctrl+PageDown", "<Ctrl>Page_Down"},
      {"Escape", "Escape"},
  };
  for (const auto& c : cases) {
    const auto got = shortcut_accelerator(c.text);
    ASSERT_TRUE(got.has_value()) << c.text << ": " << got.error();
    EXPECT_EQ(*got, c.accelerator) << c.text;
  }
}

// The message quotes the offending part as it was typed, a trailing space included. A repeat is
// detected after aliases are resolved, so Ctrl+Control+N fails on "Control".
TEST(ShortcutAccelerator, DescribesUnusableTexts) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"", "atalho vazio"},
      {"Ctrl+Alt+", "falta a tecla principal depois do \"+\""},
      {"Ctrl++N", "parte vazia entre os sinais \"+\""},
      {"+N", "parte vazia entre os sinais \"+\""},
      {"Ctrl+Alt", "falta a tecla principal depois dos modificadores"},
      {"Hyper+N", "modificador desconhecido \"Hyper\""},
      {"Ctrl+Ctrl+N", "modificador repetido \"Ctrl\""},
      {"Ctrl+Control+N", "modificador repetido \"Control\""},
      {"Ctrl+Alt+Ç", "tecla desconhecida \"Ç\""},
      {"Ctrl+F25", "tecla desconhecida \"F25\""},
      {"Ctrl+F0", "tecla desconhecida \"F0\""},
      {"Ctrl+NN", "tecla desconhecida \"NN\""},
      {"Ctrl+Alt+N ", "tecla desconhecida \"N \""},
  };
  for (const auto& c : cases) {
    const auto got = shortcut_accelerator(c.text);
    // The streamed value is evaluated only when the assertion fails, which is exactly when got
    // holds a value to print.
    ASSERT_FALSE(got.has_value()) << c.text << " gave " << *got;
    EXPECT_EQ(got.error(), c.error) << c.text;
  }
}

TEST(ShortcutAccelerator, FailureMessageNamesTheShortcut) {
  EXPECT_EQ(shortcut_failure_message("Ctrl+Shift+K", "em uso"), "Não foi possível usar Ctrl+Shift+K: em uso");
}

// Ticks are 32-bit milliseconds, so the difference has to be taken modulo 2^32. For now = 5000 and
// last = 2^32 - 5000 it is 10000 ms, hence 10 seconds. The result is rounded down: 59999 ms counts
// as 59.
TEST(IdleTicks, CountsWholeSecondsAcrossTheWrap) {
  constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
  struct Case {
    std::uint32_t now, last;
    std::uint64_t seconds;
  };
  const Case cases[] = {
      {0, 0, 0},
      {999, 0, 0},
      {1000, 0, 1},
      {61'999, 2'000, 59},
      {62'000, 2'000, 60},
      {5'000, kMax - 4'999, 10},  // wrapped: 5000 ms after and 5000 ms before 2^32
      {0, kMax, 0},               // 1 ms across the wrap
      {59'999, kMax - 1, 60},     // 60001 ms across the wrap
      {kMax, 0, kMax / 1000u},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::idle_seconds_from_ticks(c.now, c.last), c.seconds) << c.now << " - " << c.last;
  }
}

}  // namespace
}  // namespace tessary::app
