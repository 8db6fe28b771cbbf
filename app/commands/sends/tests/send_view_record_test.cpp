/*
 * Pins the JSON text that write_send_view produces for a text send and a file send. Each test
 * fills a SendView, leaves some fields at their defaults, and captures the output through written.
 * The text send is compared as one whole string, so key order and nulls count; the file send is
 * checked by fragments.
 */
#include "app/commands/sends/send_view_record.h"

#include <string>

#include <gtest/gtest.h>

#include "app/commands/tests/support/written_json.h"

namespace tessary::app::commands {
namespace {

using testing::written;

TEST(SendViews, TextSendWithoutAccessCodeOrPlan) {
  SendView send;
  send.id = "s1";
  send.url = "https://x/#/send/s1";
  send.send_type = 0;
  send.name = "Senha";
  send.access_count = 2;
  send.revision_date = "r";
  send.deletion_date = "d";
  send.text = SendTextView{"segredo", true};
  // Unset optionals are written as null, not dropped, except the access code: without one there is
  // no accessCode key, and disabled directly follows hasPassword.
  EXPECT_EQ(written([&](auto& w) { write_send_view(w, send); }),
            R"({"id":"s1","url":"https://x/#/send/s1","sendType":0,"name":"Senha","notes":null,)"
            R"("maxAccessCount":null,"accessCount":2,"hasPassword":false,"disabled":false,"hideEmail":false,)"
            R"("revisionDate":"r","expirationDate":null,"deletionDate":"d","text":{"text":"segredo","hidden":true},)"
            R"("file":null,"recipients":[],"delivery":null})");
}

TEST(SendViews, FileSendWithEverything) {
  SendView send;
  send.id = "s2";
  send.send_type = 1;
  send.notes = "n";
  send.max_access_count = 5;
  send.has_password = true;
  send.access_code = "AB12";
  send.expiration_date = "e";
  send.file = SendFileView{"a.pdf", 1024, "1 KB", std::nullopt};
  // Not in alphabetical order, so the check below would fail if the writer sorted them.
  send.recipients = {"b@x", "a@x"};
  send.delivery = SendDeliveryView{"scheduled", "2024-01-01T00:00:00Z", std::nullopt, true, std::nullopt};
  const std::string text = written([&](auto& w) { write_send_view(w, send); });
  EXPECT_NE(text.find(R"("hasPassword":true,"accessCode":"AB12","disabled":false)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("text":null,"file":{"fileName":"a.pdf","size":1024,"sizeName":"1 KB","contentType":null})"),
            std::string::npos)
      << text;
  // The second closing brace ends the send itself, so delivery has to stay the last key.
  EXPECT_NE(
      text.find(R"("recipients":["b@x","a@x"],"delivery":{"mode":"scheduled",)"
                R"("scheduledAt":"2024-01-01T00:00:00Z","recurringEvery":null,"enabled":true,"lastSentAt":null}})"),
      std::string::npos)
      << text;
  EXPECT_NE(text.find(R"("maxAccessCount":5)"), std::string::npos);
}

}  // namespace
}  // namespace tessary::app::commands
