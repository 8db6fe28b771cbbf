#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "app/app_identity.h"
#include "app/navigation_policy.h"
#include "app/shell/plugins.h"
#include "app/tests/config_log_capture.h"
#include "tests/support/temp_dir.h"

namespace tessary::app {
namespace {

TEST(OpenerFailureText, SaysTheCauseAndTheAddressToOpenByHand) {
  EXPECT_EQ(opener_failure_text(OpenerFailure::no_handler, "https://conta.tessary.app/help"),
            "Nenhum programa está configurado para abrir links da web. Abra este endereço no navegador: "
            "https://conta.tessary.app/help");
  EXPECT_EQ(opener_failure_text(OpenerFailure::launch_failed, "https://conta.tessary.app/vault"),
            "O programa que abre links da web não pôde ser iniciado. Abra este endereço no navegador: "
            "https://conta.tessary.app/vault");
}

// A desktop where no program is registered for web links: GLib's English
// goes to the log, the user reads the Portuguese with the address.
TEST(OpenerPlugin, WithNoBrowserRegisteredSaysSoInPortuguese) {
  const tessary::test::TempDir empty;
  for (const char* name : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"}) {
    ::setenv(name, empty.path().c_str(), 1);
  }
  ::unsetenv("BROWSER");
  const tessary::test::LogCapture log(kLogTarget);
  const OpenerPlugin opener;
  const std::string address = "https://conta.tessary.app/help";
  auto opened = opener.open_url(address);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), opener_failure_text(OpenerFailure::no_handler, address));
  EXPECT_NE(log.text().find("o endereço não foi entregue ao navegador: "), std::string::npos) << log.text();
  EXPECT_EQ(log.text().find(address), std::string::npos) << log.text();
}

}  // namespace
}  // namespace tessary::app
