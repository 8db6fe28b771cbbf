/*
 * Checks the files that make a program the desktop's handler for a URL scheme: a desktop entry
 * below the data folder and a default in mimeapps.list below the config folder. The registration
 * tests pass both folders inside a temporary directory, so the user's own settings stay out of
 * play. Results are read back through GLib's key file parser where one value matters, and as raw
 * text where the file must keep its comments or stay unchanged byte for byte.
 */
#include "app/shell/scheme_handler.h"

#include <fstream>
#include <iterator>

#include <glib.h>
#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace tessary::app {
namespace {

// Gives the whole file as text; a file that cannot be opened reads as an empty string.
std::string read(const std::filesystem::path& p) {
  std::ifstream in(p);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Failures come back as marker strings, so a failed comparison shows whether the file did not
// parse or just lacked the key. The value is copied into the returned string before g_autofree
// releases it.
std::string key(const std::filesystem::path& file, const char* group, const char* name) {
  g_autoptr(GKeyFile) kf = g_key_file_new();
  if (!g_key_file_load_from_file(kf, file.c_str(), G_KEY_FILE_NONE, nullptr)) return "<unreadable>";
  g_autofree char* value = g_key_file_get_string(kf, group, name, nullptr);
  return value != nullptr ? value : "<missing>";
}

TEST(DesktopExecLine, QuotesOnlyWhatTheFormatReserves) {
  struct Case {
    const char* exe;
    const char* line;
  };
  // A space only brings the quotes; a dollar sign, double quote, backtick or backslash also gets a
  // backslash inside them. A percent sign is doubled without quotes, since a single one starts a
  // field code such as the %u that is appended untouched.
  for (const auto& c : std::initializer_list<Case>{
           {"/usr/bin/tessary", "/usr/bin/tessary %u"},
           {"/opt/My Apps/tessary", "\"/opt/My Apps/tessary\" %u"},
           {"/opt/a$b/t", "\"/opt/a\\$b/t\" %u"},
           {"/opt/q\"uote`/t", "\"/opt/q\\\"uote\\`/t\" %u"},
           {"/opt/back\\slash/t", "\"/opt/back\\\\slash/t\" %u"},
           {"/opt/100%/t", "/opt/100%%/t %u"},
       }) {
    EXPECT_EQ(desktop_exec_line(c.exe, "%u"), c.line) << c.exe;
  }
}

TEST(RegisterUrlScheme, WritesTheEntryAndNamesItTheHandler) {
  test::TempDir dir;
  const auto data = dir.path() / "share";
  const auto config = dir.path() / "config";
  // Neither folder exists yet, so registering has to create them.
  ASSERT_TRUE(register_url_scheme("tessary", "/opt/Tessary App/tessary", data, config));

  const auto entry = data / "applications" / "app.tessary.desktop.desktop";
  EXPECT_EQ(desktop_entry_id(), "app.tessary.desktop.desktop");
  EXPECT_EQ(key(entry, "Desktop Entry", "MimeType"), "x-scheme-handler/tessary;");
  EXPECT_EQ(key(entry, "Desktop Entry", "Type"), "Application");
  // The Exec value unquotes to the program and the link, as launchers split it.
  const auto exec = key(entry, "Desktop Entry", "Exec");
  gchar** argv = nullptr;
  // Stops the test on a parse failure, since argv would then still be null when indexed below.
  ASSERT_TRUE(g_shell_parse_argv(exec.c_str(), nullptr, &argv, nullptr)) << exec;
  EXPECT_STREQ(argv[0], "/opt/Tessary App/tessary");
  EXPECT_STREQ(argv[1], "%u");
  // The null terminator in third place proves that the space in the path did not split it into a
  // further argument.
  EXPECT_EQ(argv[2], nullptr);
  g_strfreev(argv);
  EXPECT_EQ(key(config / "mimeapps.list", "Default Applications", "x-scheme-handler/tessary"),
            "app.tessary.desktop.desktop");
}

TEST(RegisterUrlScheme, KeepsTheUsersOtherAssociationsAndReplacesAnOldHandler) {
  test::TempDir dir;
  const auto config = dir.path() / "config";
  std::filesystem::create_directories(config);
  {
    std::ofstream out(config / "mimeapps.list");
    // One line is to be replaced, the old tessary handler; the comment, the other group and the
    // https default must survive.
    out << "# mine\n[Added Associations]\ntext/plain=editor.desktop;\n\n[Default Applications]\n"
           "x-scheme-handler/https=browser.desktop\nx-scheme-handler/tessary=old.desktop\n";
  }
  ASSERT_TRUE(register_url_scheme("tessary", "/usr/bin/tessary", dir.path() / "share", config));
  const auto list = config / "mimeapps.list";
  EXPECT_EQ(key(list, "Default Applications", "x-scheme-handler/tessary"), "app.tessary.desktop.desktop");
  EXPECT_EQ(key(list, "Default Applications", "x-scheme-handler/https"), "browser.desktop");
  EXPECT_EQ(key(list, "Added Associations", "text/plain"), "editor.desktop;");
  // Key lookups do not show comments, so this one is searched for in the raw text.
  EXPECT_NE(read(list).find("# mine"), std::string::npos);
}

TEST(RegisterUrlScheme, LeavesAnUnreadableListAloneAndSaysWhy) {
  test::TempDir dir;
  const auto config = dir.path() / "config";
  std::filesystem::create_directories(config);
  // The first line is neither a group, a comment nor a key with a value, and the second lacks its
  // closing bracket, so the key file parser refuses the list.
  const std::string broken = "this is not a key file\n[Default Applications\n";
  { std::ofstream(config / "mimeapps.list") << broken; }
  const auto done = register_url_scheme("tessary", "/usr/bin/tessary", dir.path() / "share", config);
  ASSERT_FALSE(done);
  EXPECT_NE(done.error().find("mimeapps.list"), std::string::npos);
  EXPECT_EQ(read(config / "mimeapps.list"), broken);
}

TEST(RegisterUrlScheme, ReportsAFolderThatCannotBeMade) {
  test::TempDir dir;
  { std::ofstream(dir.path() / "share") << "a file in the way"; }
  // A regular file sits where the data folder belongs, so no applications folder can be made below
  // it.
  const auto done = register_url_scheme("tessary", "/usr/bin/tessary", dir.path() / "share", dir.path() / "config");
  ASSERT_FALSE(done);
  EXPECT_NE(done.error().find("share"), std::string::npos);
}

// An installed program: what a run from elsewhere registered goes, the
// user's other associations and another program's handler stay, and with
// nothing registered nothing is written.
TEST(UnregisterUrlScheme, RemovesOnlyWhatARunFromElsewhereRegistered) {
  test::TempDir dir;
  const auto data = dir.path() / "share";
  const auto config = dir.path() / "config";
  const auto list = config / "mimeapps.list";
  ASSERT_TRUE(register_url_scheme("tessary", "/work/build/app/tessary", data, config));
  {
    std::ofstream out(list, std::ios::app);
    // Carries no group header, so it joins the last group in the file; the https lookup below
    // relies on that being Default Applications.
    out << "x-scheme-handler/https=browser.desktop\n";
  }
  ASSERT_TRUE(unregister_url_scheme("tessary", data, config));
  EXPECT_FALSE(std::filesystem::exists(data / "applications" / desktop_entry_id()));
  // Getting this marker and not "<unreadable>" also shows that the list still parses after the
  // removal.
  EXPECT_EQ(key(list, "Default Applications", "x-scheme-handler/tessary"), "<missing>");
  EXPECT_EQ(key(list, "Default Applications", "x-scheme-handler/https"), "browser.desktop");

  // Another program chosen by the user for the scheme: the list is not rewritten.
  const std::string chosen = "# mine\n[Default Applications]\nx-scheme-handler/tessary=other.desktop\n";
  { std::ofstream(list) << chosen; }
  // The entry file is already gone from the first call, and its absence is no error. The default
  // names other.desktop, not this program's entry, so it stays.
  ASSERT_TRUE(unregister_url_scheme("tessary", data, config));
  EXPECT_EQ(read(list), chosen);
}

TEST(UnregisterUrlScheme, WithNothingRegisteredWritesNothing) {
  test::TempDir dir;
  ASSERT_TRUE(unregister_url_scheme("tessary", dir.path() / "share", dir.path() / "config"));
  // Not even empty share or config folders may be left behind.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
}  // namespace tessary::app
