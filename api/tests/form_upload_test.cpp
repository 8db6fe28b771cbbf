/*
 * Exercises the upload of sealed bytes to object storage from the inside out. Table tests first
 * judge a target's address, its form fields and the content type chosen for the file part; then
 * come reading a target from JSON and drawing a boundary. The later tests run upload_blob against
 * local servers and look at what those servers recorded, which shows both the exact bytes sent and
 * that a refused target sends nothing. Where the error of a refused target is compared, it is with
 * the single value invalid_target.
 */
#include "api/form_upload.h"

#include <gtest/gtest.h>

#include <regex>

#include "api/tests/api_fixture.h"
#include "store/models/json_text_reader.h"

namespace tessary::api {
namespace {

using test::AccountServer;
using test::Reply;
using testing::ApiFixture;
using testing::client_for;

// The 502 status does not come from a reply: upload_blob is expected to return this same value
// when it stops before sending anything.
const ApiError invalid_target = ApiError::status(
    502, "UPLOAD_TARGET_INVALID", "O servidor devolveu um destino de envio inválido para o armazenamento");

FormFields key_only() { return {{"key", "uploads/abc"}}; }

// n counts the key field too, because the loop watches the size of the set and not i: 32 gives key
// plus f0 to f30. An n of 0 or 1 still returns the key.
FormFields many_fields(std::size_t n) {
  FormFields fields = key_only();
  for (std::size_t i = 0; fields.size() < n; ++i) fields.emplace("f" + std::to_string(i), "v");
  return fields;
}

// The fixed prefix has 28 characters, so 2048 appends 2020 letters. n must be at least 28, as the
// subtraction is unsigned and would otherwise wrap to a huge count.
std::string url_of_length(std::size_t n) {
  std::string url = "https://storage.example.com/";
  url.append(n - url.size(), 'a');
  return url;
}

TEST(UploadTarget, AddressRules) {
  struct Case {
    std::string url;
    bool loopback_http_server;
    bool accepted;
  };
  // The literal ending in \xA0 is split before the b because a hex escape takes in all hex digits
  // that follow it, and b is one.
  const Case cases[] = {
      {"https://storage.example.com/bucket", false, true},
      {"https://storage.example.com", false, true},
      {"https://127.0.0.1:9000/b", false, true},
      {"http://127.0.0.1:9000/b", true, true},
      {"http://localhost/b", true, true},
      {"http://[::1]:8080/b", true, true},
      // Only an account server that is itself loopback http may hand out such targets.
      {"http://127.0.0.1:9000/b", false, false},
      {"http://localhost/b", false, false},
      {"http://storage.example.com/b", true, false},
      {"http://127.0.0.2/b", true, false},
      {"ftp://storage.example.com/b", false, false},
      {"https://storage.example.com/b?x=1", false, false},
      {"https://storage.example.com/b?", false, false},
      {"https://storage.example.com/b#f", false, false},
      {"https://storage.example.com/b%23?", false, false},
      {"https://user:pw@storage.example.com/b", false, false},
      {"https://user@storage.example.com/b", false, false},
      {"https://storage.example.com/a b", false, false},
      {"https://storage.example.com/a\tb", false, false},
      {"https://storage.example.com/a\xC2\xA0"
       "b",
       false, false},
      {"https://storage.example.com/a\x7F", false, false},
      {"//storage.example.com/b", false, false},
      {"https:///b", false, false},
      {"not a url", false, false},
      {"", false, false},
      {url_of_length(2048), false, true},
      {url_of_length(2049), false, false},
  };
  for (const auto& c : cases) {
    FormUpload target{c.url, key_only()};
    auto checked = check_upload_target(target, c.loopback_http_server);
    // The label is cut to 80 characters because the two length cases would otherwise print about
    // 2000 each.
    EXPECT_EQ(checked.has_value(), c.accepted) << c.url.substr(0, 80);
    if (!checked) {
      EXPECT_EQ(checked.error(), invalid_target);
    }
  }
}

// A field named exactly `key`, in lower case, is required, while `file` is refused in upper, lower
// and mixed case: the upload writes its own part of that name for the sealed bytes. The limits are
// inclusive: 32 fields counting key, 128 characters in a name, 16384 in a value. Names may hold
// dashes and underscores but no dot or colon, and may not be empty.
TEST(UploadTarget, FieldRules) {
  struct Case {
    std::string what;
    FormFields fields;
    bool accepted;
  };
  // The C1 case is U+0085, which UTF-8 writes as two bytes above 0x7F, so a check for ASCII
  // control bytes alone would let it through. The accented value also leaves ASCII and has to
  // pass.
  const Case cases[] = {
      {"key only", key_only(), true},
      {"no fields", {}, false},
      {"Key is not key", {{"Key", "x"}}, false},
      {"32 fields", many_fields(32), true},
      {"33 fields", many_fields(33), false},
      {"File", {{"key", "k"}, {"File", "x"}}, false},
      {"FILE", {{"key", "k"}, {"FILE", "x"}}, false},
      {"file", {{"key", "k"}, {"file", "x"}}, false},
      {"files is fine", {{"key", "k"}, {"files", "x"}}, true},
      {"dot", {{"key", "k"}, {"a.b", "x"}}, false},
      {"colon", {{"key", "k"}, {"a:b", "x"}}, false},
      {"empty name", {{"key", "k"}, {"", "x"}}, false},
      {"128 name", {{"key", "k"}, {std::string(128, 'n'), "x"}}, true},
      {"129 name", {{"key", "k"}, {std::string(129, 'n'), "x"}}, false},
      {"dash underscore", {{"key", "k"}, {"x-amz_date", "x"}}, true},
      {"tab value", {{"key", "a\tb"}}, false},
      {"newline value", {{"key", "a\nb"}}, false},
      {"C1 value",
       {{"key",
         "a\xC2\x85"
         "b"}},
       false},
      {"16384 value", {{"key", std::string(16384, 'v')}}, true},
      {"16385 value", {{"key", std::string(16385, 'v')}}, false},
      {"unicode value", {{"key", "ação"}}, true},
  };
  for (const auto& c : cases) {
    // The address is plain https without a query, so the verdict depends on the fields alone.
    FormUpload target{"https://storage.example.com/b", c.fields};
    EXPECT_EQ(check_upload_target(target, false).has_value(), c.accepted) << c.what;
  }
}

// There are three outcomes. A well-formed value is kept unchanged, outer blanks included. A
// missing field, or one whose type/subtype part is malformed or too long, falls back to
// application/octet-stream. A good type followed by a broken parameter, such as `image/png;
// charset` without a value, refuses the whole target instead of falling back.
TEST(UploadTarget, FileContentType) {
  struct Case {
    std::optional<std::string> field;
    std::optional<std::string> expected;  // nullopt: target refused
  };
  // This is the longest value that is kept; the case with one more p has 256 bytes and gets the
  // default type.
  const std::string long_type = "image/" + std::string(249, 'p');  // 255 bytes
  const Case cases[] = {
      {std::nullopt, "application/octet-stream"},
      {"image/png", "image/png"},
      {"image/svg+xml; charset=utf-8", "image/svg+xml; charset=utf-8"},
      {"text/plain;charset=\"utf-8\"", "text/plain;charset=\"utf-8\""},
      {" image/png ", " image/png "},
      {"imagepng", "application/octet-stream"},
      {"image/", "application/octet-stream"},
      {"/png", "application/octet-stream"},
      {"ima ge/png", "application/octet-stream"},
      {"image/p\xC3\xA9", "application/octet-stream"},
      {"image/a/b", "application/octet-stream"},
      {long_type, long_type},
      {long_type + "p", "application/octet-stream"},
      {"image/png; charset", std::nullopt},
      {"image/png; =x", std::nullopt},
      {"image/png; a=\"open", std::nullopt},
      {"image/png; a=b c", std::nullopt},
  };
  for (const auto& c : cases) {
    FormFields fields = key_only();
    if (c.field) fields["Content-Type"] = *c.field;
    auto chosen = file_content_type(fields);
    if (c.expected) {
      ASSERT_TRUE(chosen.has_value()) << c.field.value_or("(none)");
      EXPECT_EQ(*chosen, *c.expected);
    } else {
      // Dereferencing the field is fine because the refused cases all set one; a case with nullopt
      // in both members would need the fallback label used above.
      ASSERT_FALSE(chosen.has_value()) << *c.field;
      EXPECT_EQ(chosen.error(), invalid_target);
    }
  }
}

// With two spellings present the answer is a/b, from the name that sorts first by bytes:
// upper-case C is 0x43 and lower-case c is 0x63. The whole name has to match, so content-type2
// does not count.
TEST(UploadTarget, ContentTypeFieldIsMatchedInAnyCase) {
  EXPECT_EQ(form_content_type({{"key", "k"}, {"content-type", "image/gif"}}), "image/gif");
  EXPECT_EQ(form_content_type({{"CONTENT-TYPE", "a/b"}, {"content-type", "c/d"}}), "a/b");
  EXPECT_EQ(form_content_type({{"key", "k"}, {"content-type2", "x/y"}}), std::nullopt);
}

TEST(UploadTarget, ReadFromJson) {
  auto read = [](std::string_view text) {
    store::JsonTextReader reader(text);
    return read_form_upload(store::TextSlot{reader});
  };
  // The second `key` replaces the first, so b remains, and the unknown member x is skipped. Only
  // names inside `fields` may repeat this way; a repeated `url` is among the bad texts below.
  auto target = read(R"({"url":"https://s/b","fields":{"policy":"p","key":"a","key":"b"},"x":1})");
  ASSERT_TRUE(target.has_value()) << target.error().message();
  EXPECT_EQ(*target, (FormUpload{"https://s/b", {{"key", "b"}, {"policy", "p"}}}));
  for (std::string_view bad :
       {R"({"url":"https://s/b"})", R"({"fields":{}})", R"({"url":"a","url":"b","fields":{}})",
        R"({"url":"a","fields":{"k":1}})", R"({"url":"a","fields":[]})", R"({"url":5,"fields":{}})"}) {
    EXPECT_FALSE(read(bad).has_value()) << bad;
  }
  // The inner braces become JSON objects, not arrays, because their elements are pairs that start
  // with a string. This runs the same reader over a parsed value instead of over text.
  nlohmann::json value = {{"url", "https://s/b"}, {"fields", {{"key", "k"}}}};
  auto from_value = read_form_upload(store::ValueSlot{value});
  ASSERT_TRUE(from_value.has_value());
  EXPECT_EQ(from_value->fields.at("key"), "k");
}

// Four words of 16 digits and three dashes make 67 characters, the length that the wire test below
// expects in the header.
TEST(Multipart, BoundaryIsFourHexWords) {
  auto boundary = new_form_boundary(crypto::system_random());
  ASSERT_TRUE(boundary.has_value());
  EXPECT_TRUE(std::regex_match(*boundary, std::regex("[0-9a-f]{16}-[0-9a-f]{16}-[0-9a-f]{16}-[0-9a-f]{16}")))
      << *boundary;
  EXPECT_NE(*boundary, *new_form_boundary(crypto::system_random()));
}

class UploadBlob : public ApiFixture {
 protected:
  // The address points at the fixture's own server, so a test that expects a reply must first
  // register one for POST on /storage/bucket.
  FormUpload target(FormFields fields) { return {server.base_url() + "/storage/bucket", std::move(fields)}; }
};

// The boundary differs on each upload, so the test takes it from the request header and builds the
// expected body around it. Field parts go out sorted by name, not in the order given here, and the
// file part comes last.
TEST_F(UploadBlob, BodyOnTheWireByteForByte) {
  server.on("POST", "/storage/bucket", Reply::empty(204));
  // The length is passed because the text holds a NUL, at which a plain literal would end. The
  // line break and dashes also occur in multipart delimiters and must arrive unescaped.
  std::string sealed("\x02\x00\xFF\r\n--", 7);
  FormFields fields{{"policy", "eyJwb2xpY3kiOjF9"}, {"key", "att/1"}, {"Content-Type", "image/png; q=1"}};
  ASSERT_TRUE(upload_blob(sealed, client, target(fields), "o anexo").has_value());

  auto req = server.requests().at(0);
  // Kept in a named string because the smatch below holds iterators into it.
  auto content_type = req.header("Content-Type").value_or("");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(content_type, m, std::regex("multipart/form-data; boundary=([0-9a-f-]{67})")))
      << content_type;
  const std::string b = m[1];
  const std::string expected = "--" + b +
                               "\r\nContent-Disposition: form-data; name=\"Content-Type\"\r\n\r\nimage/png; q=1\r\n" +
                               "--" + b + "\r\nContent-Disposition: form-data; name=\"key\"\r\n\r\natt/1\r\n" + "--" +
                               b + "\r\nContent-Disposition: form-data; name=\"policy\"\r\n\r\neyJwb2xpY3kiOjF9\r\n" +
                               "--" + b + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"blob\"\r\n" +
                               "Content-Type: image/png; q=1\r\n\r\n" + sealed + "\r\n--" + b + "--\r\n";
  EXPECT_EQ(req.body, expected);
  // The upload goes to storage, so the account's token and tenant must not travel with it.
  EXPECT_FALSE(req.has_header("Authorization"));
  EXPECT_FALSE(req.has_header("X-Tenant-ID"));
  EXPECT_FALSE(req.has_header("X-Tenant-Slug"));
  EXPECT_EQ(req.header("User-Agent"), "TessaryDesktop/1.0.4");
}

TEST_F(UploadBlob, LargeBodyArrivesWhole) {
  server.on("POST", "/storage/bucket", Reply::empty(200));
  std::string sealed(3 * 1024 * 1024 + 7, '\0');
  // As 31 is odd, the pattern runs through all 256 byte values before it repeats, so NUL, CR and
  // LF occur throughout the body.
  for (std::size_t i = 0; i < sealed.size(); ++i) sealed[i] = static_cast<char>(i * 31);
  ASSERT_TRUE(upload_blob(sealed, client, target(key_only()), "o anexo").has_value());
  auto body = server.requests().at(0).body;
  // Only an unbroken run of all 3145735 bytes is found; the boundary lines and part headers around
  // it are not checked here.
  EXPECT_NE(body.find(sealed), std::string::npos);
}

// A storage refusal keeps its status, in the error and in its text, but not the reply's body. The
// last argument of upload_blob is the noun placed in that text.
TEST_F(UploadBlob, StorageRefusalAndInvalidTargets) {
  server.once("POST", "/storage/bucket", Reply::text(403, "<Error>AccessDenied</Error>"));
  auto refused = upload_blob("x", client, target(key_only()), "o arquivo");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(),
            ApiError::status(403, "UPLOAD_FAILED", "Falha ao enviar o arquivo para o armazenamento (403)"));

  server.once("POST", "/storage/bucket", Reply::empty(500));
  auto failed = upload_blob("x", client, target(key_only()), "o anexo");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(), "Falha ao enviar o anexo para o armazenamento (500)");

  // Drops the two requests above, so that the zero count below speaks for the two invalid targets
  // alone.
  server.clear_requests();
  auto invalid = upload_blob("x", client, target({{"Key", "k"}}), "o anexo");
  ASSERT_FALSE(invalid.has_value());
  EXPECT_EQ(invalid.error(), invalid_target);
  // These fields satisfy the name and value rules; the refusal comes from the parameter c, which
  // has no value.
  auto bad_type = upload_blob("x", client, target({{"key", "k"}, {"Content-Type", "a/b; c"}}), "o anexo");
  ASSERT_FALSE(bad_type.has_value());
  EXPECT_EQ(bad_type.error(), invalid_target);
  EXPECT_EQ(server.request_count(), 0u);

  test::AccountServer fresh;  // first request on its connection
  fresh.on("POST", "/b", Reply::dropped());
  auto dropped = upload_blob("x", client_for(fresh), {fresh.base_url() + "/b", key_only()}, "o anexo");
  ASSERT_FALSE(dropped.has_value());
  EXPECT_EQ(dropped.error().kind(), ApiError::Kind::Network);
}

// The same plain http target is tried through two clients, so only the address of the account
// server can change the verdict. The storage server also plays the local account server.
TEST(UploadBlobLoopback, PlainHttpStorageOnlyBehindAPlainHttpLoopbackServer) {
  AccountServer storage({.tls = false});
  storage.on("POST", "/b", Reply::empty(204));
  FormUpload target{storage.base_url() + "/b", key_only()};

  auto local = ApiClient::create(storage.base_url());  // http://127.0.0.1:port
  ASSERT_TRUE(local.has_value());
  EXPECT_TRUE(upload_blob("x", *local, target, "o anexo").has_value());

  AccountServer account;  // https
  auto remote = upload_blob("x", client_for(account), target, "o anexo");
  ASSERT_FALSE(remote.has_value());
  EXPECT_EQ(remote.error(), invalid_target);
  // The single request is the local client's; the refused upload never reached storage.
  EXPECT_EQ(storage.request_count(), 1u);
}

// The first reply takes 700 ms, longer than the 300 ms request timeout but within the 1000 ms idle
// timeout, and the upload has to succeed. The second stays silent for 4000 ms and has to fail.
TEST(UploadBlobTimeouts, BoundedByInactivityNotByTotalTime) {
  AccountServer server;
  HttpClientOptions options;
  options.request_timeout = std::chrono::milliseconds(300);
  options.idle_timeout = std::chrono::milliseconds(1000);
  ApiClient client = client_for(server, options);
  FormUpload target{server.base_url() + "/b", key_only()};

  Reply slow = Reply::empty(204);
  slow.delay = std::chrono::milliseconds(700);
  server.once("POST", "/b", slow);
  auto moving = upload_blob(std::string(1024, 'x'), client, target, "o anexo");
  // Reading error() here is fine, as gtest evaluates the streamed text only when the check fails.
  EXPECT_TRUE(moving.has_value()) << moving.error().message();

  Reply stalled = Reply::empty(204);
  stalled.delay = std::chrono::milliseconds(4000);
  server.once("POST", "/b", stalled);
  auto begin = std::chrono::steady_clock::now();
  auto idle = upload_blob("x", client, target, "o anexo");
  ASSERT_FALSE(idle.has_value());
  EXPECT_EQ(idle.error(), ApiError::network("nenhum dado trafegou por 1 s"));
  // The bound lies below the 4000 ms stall, so meeting it shows that the client gave up by itself
  // and did not wait for the reply.
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(3500));
}

}  // namespace
}  // namespace tessary::api
