/*
 * Pins the constants that build_context, content_security_policy and main_window_grants hand to
 * the application shell. An empty asset table is enough, since none of the checked values come
 * from its contents. The updater key gets a structural check too: it is decoded in two base64
 * layers down to its algorithm bytes.
 */
#include "app/assets/manifest.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "app/app_identity.h"

namespace tessary::app {
namespace {

TEST(Manifest, DescribesTheApplicationAndItsOneWindow) {
  const AssetTable assets{};
  const auto m = build_context(assets);
  EXPECT_EQ(m.product_name, "Tessary");
  EXPECT_EQ(m.version.major, 1);
  EXPECT_EQ(m.version.minor, 0);
  EXPECT_EQ(m.version.patch, 4);
  EXPECT_EQ(m.identifier, kAppIdentifier);
  EXPECT_EQ(m.description, "Tessary para Linux");
  EXPECT_EQ(m.package_name, "tessary-desktop");
  // The context points at the caller's table, so the table must outlive it.
  EXPECT_EQ(m.assets, &assets);
  ASSERT_EQ(m.windows.size(), 1u);
  const auto& w = m.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Tessary");
  EXPECT_EQ(w.width, 1360);
  EXPECT_EQ(w.height, 860);
  EXPECT_EQ(w.min_width, 1180);
  EXPECT_EQ(w.min_height, 680);
  EXPECT_TRUE(w.center && w.resizable && w.visible && w.decorations && w.content_protected);
  EXPECT_FALSE(w.general_autofill_enabled || w.zoom_hotkeys_enabled || w.skip_taskbar);
}

TEST(Manifest, PolicyHasTheSixDirectivesInOrder) {
  // Compared as one string, so the order, the separators and the lack of a final semicolon all
  // count.
  EXPECT_EQ(content_security_policy(),
            "default-src 'self'; img-src 'self' data: blob:; media-src 'self' blob: mediastream:; "
            "style-src 'self' 'unsafe-inline'; font-src 'self' data:; connect-src ipc: http://ipc.localhost");
}

TEST(Manifest, PluginSettingsCarryTheSchemeAndTheUpdaterKey) {
  const AssetTable assets{};
  const auto s = build_context(assets).plugin_settings;
  EXPECT_EQ(s.size(), 2u);
  EXPECT_EQ(s["deep-link"], nlohmann::json::parse(R"({"desktop":{"schemes":["tessary"]}})"));
  EXPECT_EQ(s["updater"]["windows"], nlohmann::json::parse(R"({"installMode":"passive"})"));
  EXPECT_EQ(s["updater"]["pubkey"], kUpdaterPublicKey);
}

TEST(Manifest, UpdaterKeyIsAMinisignEd25519PublicKey) {
  ASSERT_EQ(kUpdaterPublicKey.size(), 152u);
  unsigned char text[120] = {};
  // 152 base64 characters are 38 groups of four, and 38 times 3 gives the 114 bytes expected
  // below.
  const int n = EVP_DecodeBlock(text, reinterpret_cast<const unsigned char*>(kUpdaterPublicKey.data()), 152);
  ASSERT_EQ(n, 114);
  const std::string decoded(reinterpret_cast<char*>(text), 114);
  ASSERT_TRUE(decoded.starts_with("untrusted comment: minisign public key: "));
  const auto nl = decoded.find('\n');
  // Takes what follows the first newline and drops the last character, the closing newline; what
  // is left is base64 again.
  const std::string key_line = decoded.substr(nl + 1, decoded.size() - nl - 2);
  unsigned char key[64] = {};
  ASSERT_EQ(
      EVP_DecodeBlock(key, reinterpret_cast<const unsigned char*>(key_line.data()), static_cast<int>(key_line.size())),
      42);
  // The 42 bytes are a two-byte algorithm mark, an eight-byte key id and the 32-byte key.
  EXPECT_EQ(key[0], 'E');
  EXPECT_EQ(key[1], 'd');
}

TEST(Manifest, GrantsExactlyTheFiveShellCommandsToMain) {
  const auto grants = main_window_grants();
  ASSERT_EQ(grants.size(), 5u);
  const char* expected[] = {"plugin:dialog|open", "plugin:dialog|save", "plugin:event|listen", "plugin:event|unlisten",
                            "plugin:log|bridge_fault"};
  // Compared by position, so a reordered list fails as well; the size check above keeps the index
  // in range.
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(grants[i].command, expected[i]);
    EXPECT_EQ(grants[i].window, "main");
    EXPECT_TRUE(grants[i].local_context);
  }
}

}  // namespace
}  // namespace tessary::app
