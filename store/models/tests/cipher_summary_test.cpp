#include "store/models/cipher_summary.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/models/cipher_data.h"

namespace tessary::store {
namespace {

// The summary reader must read what the full decoder reads, from any shape
// the decoder takes: the listing's rows are read by the one and shown and
// edited through the other.
class SummaryMatchesTheFullDecoder : public testing::TestWithParam<std::string> {};

TEST_P(SummaryMatchesTheFullDecoder, OnTheSameText) {
  const std::string& text = GetParam();
  auto full = CipherData::from_str(text);
  std::string decoded;
  auto summary = CipherSummaryData::from_str(text, decoded);
  ASSERT_EQ(full.has_value(), summary.has_value()) << text;
  if (full) {
    EXPECT_EQ(*summary, CipherSummaryData::of(*full)) << text;
  } else {
    EXPECT_EQ(summary.error().message(), full.error().message()) << text;
  }
}

const std::string kLogin =
    R"("Login":{"Username":"u","Password":"p","Totp":"t","Uris":[{"Uri":"https://a.example","Match":null},)"
    R"({"Uri":null,"Match":1},{"Match":2},{"Uri":"b"}],"PasswordRevisionDate":null})";

INSTANTIATE_TEST_SUITE_P(
    Shapes, SummaryMatchesTheFullDecoder,
    testing::Values(
        // Every listed member, then the same in another order and with white space.
        R"({"Type":1,"Name":"n","Notes":"x","Favorite":true,"Reprompt":1,)" + kLogin + R"(,"Edit":false})",
        R"({ "Edit" : true , )" + kLogin + R"( , "Reprompt":0,"Favorite":false,"Name":"n" ,"Type":1 })",
        // Escapes and Unicode in listed texts, unlisted ones and keys.
        R"({"Type":1,"Name":"a\"b\\c\/d\u00e9\ud83d\ude00\n","Notes":"\u0000\t",)"
        R"("Login":{"Username":"\u0041\u00e7","Uris":[{"Uri":"https:\/\/x.example"}]}})",
        "{\"Type\":1,\"Name\":\"A\xC3\xA7\xC3\xA3o \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80\",\"Login\":{\"Username\":"
        "\"\xC3\xA9\"}}",
        R"({"Type":1,"Name":"n","Unknown\u0041":1,"Name\u0000":2})",
        // Nested objects and arrays skipped in unlisted and unknown members.
        R"({"Type":1,"Name":"n","Fields":[{"Name":"f","Value":"v","Type":0,"LinkedId":null}],)"
        R"("PasswordHistory":[{"Password":"p","LastUsedDate":"2024-01-01T00:00:00Z"}],)"
        R"("Extra":{"a":[1,-2.5e3,{"b":[null,true,false,"}]"]}],"c":{}}})",
        // Missing and null parts and members.
        R"({"Type":1,"Name":"n"})", R"({"Type":1,"Name":"n","Login":null})", R"({"Type":1,"Name":"n","Login":{}})",
        R"({"Type":1,"Name":"n","Login":{"Uris":null,"Totp":""}})",
        R"({"Type":1,"Name":"n","Login":{"Uris":[],"Totp":null,"Username":null}})",
        R"({"Type":2,"Name":"n","SecureNote":{"Type":0}})",
        R"({"Type":3,"Name":"n","Card":{"CardholderName":"c","Brand":"Visa","Number":"4111","Code":"1"}})",
        R"({"Type":3,"Name":"n","Card":{"Number":null}})",
        R"({"Type":4,"Name":"n","Identity":{"Title":"t","FirstName":"a","LastName":"b","Ssn":"s"}})",
        R"({"Type":5,"Name":"n","Authenticator":{"Totp":"k","Issuer":"i","AccountName":"a","Digits":6}})",
        R"({"Type":1,"Name":"n","Edit":null})",
        // The array form, whole and short.
        R"([1,"n",null,true,2,{"Username":"u","Uris":[["https://a.example",null]]},null,null,null,null,[],[],false])",
        R"([1,"n"])",
        // Repeated keys: refused when the decoder knows the key, else skipped.
        R"({"Type":1,"Name":"a","Name":"b"})", R"({"Type":1,"Name":"n","Notes":null,"Notes":"a"})",
        R"({"Type":1,"Name":"n","X":1,"X":2})", R"({"Type":1,"Name":"n","Login":{"Username":"a","Username":"b"}})",
        R"({"Type":1,"Name":"n","Login":{"Uris":[{"Uri":"a","Uri":"b"}]}})",
        R"({"Type":1,"Name":"n","Login":{"Password":"a","Password":"b"}})",
        // Faults in listed members and in the text itself.
        R"({"Name":"n"})", R"({"Type":1})", R"({"type":1,"name":"n"})", R"({"Type":"1","Name":"n"})",
        R"({"Type":1,"Name":5})", R"({"Type":1,"Name":"n","Favorite":1})",
        R"({"Type":1,"Name":"n","Login":{"Username":5}})", R"({"Type":1,"Name":"n","Login":{"Uris":{}}})",
        R"({"Type":1,"Name":"n","Login":{"Totp":true}})", R"({"Type":1,"Name":"n","Edit":"yes"})",
        R"({"Type":1,"Name":"n"} x)", R"({"Type":1,"Name":"n",})", R"({"Type":1,"Name":"n\x"})",
        "{\"Type\":1,\"Name\":\"\xC3\"}", R"({"Type":1,"Name":"n","Notes":"unterminated})", "[]",
        R"([1,"n",null,false,0,null,null,null,null,null,[],[],true,1])"));

// Members the listing does not show are checked to be well-formed JSON only:
// their types are the full decoder's concern when the item is opened.
TEST(SummaryOfUnlistedMembers, IsReadWhereTheFullDecoderRefusesTheirType) {
  for (const std::string text : {R"({"Type":1,"Name":"n","Fields":{}})", R"({"Type":1,"Name":"n","Notes":5})",
                                 R"({"Type":1,"Name":"n","Login":{"Password":1}})"}) {
    EXPECT_FALSE(CipherData::from_str(text).has_value()) << text;
    std::string decoded;
    auto summary = CipherSummaryData::from_str(text, decoded);
    ASSERT_TRUE(summary.has_value()) << text << ": " << summary.error().message();
    EXPECT_EQ(summary->name, "n");
  }
  std::string decoded;
  EXPECT_FALSE(CipherSummaryData::from_str(R"({"Type":1,"Name":"n","Fields":[})", decoded).has_value());
}

// The listing reads every row into one record and one decoding buffer: a
// text read after any other reads as it does alone, nothing of the one
// before kept (a part, an address, a flag), and the strings with an escape
// are views into the buffer.
TEST(SummaryReadAgain, IntoTheSameRecordReadsAsAFreshOne) {
  const std::vector<std::string> texts = {
      R"({"Type":1,"Name":"a\/b","Favorite":true,"Login":{"Username":"u\n","Totp":"t","Uris":[{"Uri":"x"},{}]}})",
      R"({"Type":3,"Name":"c","Card":{"Brand":"V\u00e9","Number":"4"},"Edit":false})",
      R"({"Type":1,"Name":"plain","Login":{"Uris":[{"Uri":"https:\/\/y.example"}]}})",
      R"({"Type":2,"Name":"n","Reprompt":1})",
      R"({"Type":1,"Name":5})",
      R"({"Type":4,"Name":"i","Identity":{"FirstName":"\"a\"","LastName":"b"}})",
      R"({"Type":5,"Name":"t","Authenticator":{"Issuer":"i","AccountName":"a"}})",
      R"({"Type":1,"Name":"n","Login":null})",
  };
  CipherSummaryData reused;
  std::string decoded;
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& text : texts) {
      std::string alone_decoded;
      const auto alone = CipherSummaryData::from_str(text, alone_decoded);
      const auto read = CipherSummaryData::read(text, reused, decoded);
      ASSERT_EQ(read.has_value(), alone.has_value()) << text;
      if (alone) {
        EXPECT_EQ(reused, *alone) << text;
      }
    }
  }
  ASSERT_TRUE(CipherSummaryData::read(texts[0], reused, decoded));
  EXPECT_EQ(reused.name, "a/b");
  EXPECT_EQ(reused.name.data(), decoded.data()) << "the escaped name is decoded into the buffer";
  EXPECT_EQ(reused.login_uris, (std::vector<std::optional<std::string_view>>{"x", std::nullopt}));
}

}  // namespace
}  // namespace tessary::store
