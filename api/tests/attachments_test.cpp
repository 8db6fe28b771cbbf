/*
 * Runs attachment uploads, removals and downloads against the scripted server, checking both the
 * results and the requests that arrived. An upload is three posts: presign, which answers with ids
 * and a form target; the sealed bytes to that target; and finalize, which answers with the
 * attachment's id. The upload tests script a full success and then lay a one-time reply over the
 * step they want to fail. The download tests set a size limit on a request and probe both sides of
 * it.
 */
#include "api/attachments.h"

#include <gtest/gtest.h>

#include "api/request.h"
#include "api/tests/api_fixture.h"

namespace tessary::api {
namespace {

using test::Reply;
using testing::ApiFixture;

const std::string item = "3f2504e0-4f89-11d3-9a0c-0305e82c3301";
const std::string attachment = "a1b2c3d4-0000-4000-8000-000000000001";
const std::string presign_path = "/api/ciphers/" + item + "/attachment/presign";
const std::string finalize_path = "/api/ciphers/" + item + "/attachment/finalize";

class AttachmentTransfer : public ApiFixture {
 protected:
  // The upload address points back at the same server, so the storage step is recorded along with
  // the API calls.
  nlohmann::json presign_answer(nlohmann::json content_type, nlohmann::json fields) {
    nlohmann::json answer = {{"attachmentId", "srv-att"},
                             {"s3Key", "bucket/key-1"},
                             {"upload", {{"url", server.base_url() + "/storage"}, {"fields", fields}}}};
    // A discarded value stands for a member that is absent; a null is still written, as the two
    // are separate cases.
    if (!content_type.is_discarded()) answer["contentType"] = content_type;
    return answer;
  }
  void script_happy_path(nlohmann::json content_type = nlohmann::json(nlohmann::json::value_t::discarded),
                         nlohmann::json fields = {{"key", "bucket/key-1"}}) {
    server.on("POST", presign_path, Reply::json(200, presign_answer(content_type, fields)));
    server.on("POST", "/storage", Reply::empty(204));
    // The extra member shows that finalize's answer may carry more than the Id.
    server.on("POST", finalize_path, Reply::json(200, {{"Id", attachment}, {"Other", 1}}));
  }
  std::expected<std::string, ApiError> upload(std::string_view cipher_id = item) {
    // The content is seven bytes: the escape ends at 's', which is no hex digit, so it is 0x02
    // followed by six letters. The explicit length matches the "size":7 expected in the presign
    // body.
    return upload_attachment(client, crypto::SecretText("tok"), "acme",
                             {cipher_id, "relatório.pdf", "2.key|iv|mac", std::string("\x02sealed", 7)});
  }
};

TEST_F(AttachmentTransfer, PresignUploadFinalize) {
  script_happy_path();
  auto id = upload();
  ASSERT_TRUE(id.has_value()) << id.error().message();
  EXPECT_EQ(*id, attachment);

  // The requests are listed in the order they arrived, so the indexes below also check the order
  // of the steps.
  auto recorded = server.requests();
  ASSERT_EQ(recorded.size(), 3u);
  EXPECT_EQ(recorded[0].path, presign_path);
  EXPECT_EQ(recorded[0].body, R"({"contentType":"application/octet-stream","fileName":"relatório.pdf","size":7})");
  EXPECT_EQ(recorded[0].header("Authorization"), "Bearer tok");
  // "acme" is not a canonical UUID, so the tenant travels in the slug header.
  EXPECT_EQ(recorded[0].header("X-Tenant-Slug"), "acme");
  EXPECT_EQ(recorded[0].header("Content-Type"), "application/json");
  EXPECT_EQ(recorded[1].path, "/storage");
  // The storage target is not the API, so the account's token must not be sent to it.
  EXPECT_FALSE(recorded[1].has_header("Authorization"));
  // The bytes are only searched for, because the form wraps them in other text.
  EXPECT_NE(recorded[1].body.find(std::string("\x02sealed", 7)), std::string::npos);
  EXPECT_EQ(recorded[2].path, finalize_path);
  EXPECT_EQ(recorded[2].body,
            R"({"attachmentId":"srv-att","contentType":"application/octet-stream","fileName":"relatório.pdf",)"
            R"("key":"2.key|iv|mac","s3Key":"bucket/key-1"})");
}

// A contentType string in the presign answer wins, even an empty one. If it is null or absent, the
// form field of that name is used whatever its letter case and taken as it stands, "not a type"
// included. With neither, the type is application/octet-stream.
TEST_F(AttachmentTransfer, ContentTypeReportedAtFinalize) {
  struct Case {
    nlohmann::json presign_type;
    nlohmann::json fields;
    std::string expected;
  };
  const nlohmann::json absent(nlohmann::json::value_t::discarded);
  const Case cases[] = {
      {"text/plain", {{"key", "k"}, {"Content-Type", "image/png"}}, "text/plain"},
      {nullptr, {{"key", "k"}, {"content-type", "image/png"}}, "image/png"},
      {absent, {{"key", "k"}}, "application/octet-stream"},
      {nullptr, {{"key", "k"}}, "application/octet-stream"},
      {"", {{"key", "k"}, {"Content-Type", "image/png"}}, ""},
      {absent, {{"key", "k"}, {"CONTENT-TYPE", "not a type"}}, "not a type"},
  };
  for (const auto& c : cases) {
    // Clearing first makes at(0) below pick this case's finalize and not that of the first case.
    server.clear_requests();
    script_happy_path(c.presign_type, c.fields);
    ASSERT_TRUE(upload().has_value());
    auto finalize = server.requests_to("POST", finalize_path).at(0);
    EXPECT_EQ(nlohmann::json::parse(finalize.body)["contentType"], c.expected) << c.fields.dump();
  }
}

TEST_F(AttachmentTransfer, FinalizeAnswerMustCarryAStringId) {
  // In turn: the wrong letter case, a number instead of a string, an array, and a bare string that
  // merely equals the member's name.
  for (const char* body : {R"({"id":"x"})", R"({"Id":5})", R"(["Id"])", R"("Id")"}) {
    script_happy_path();
    // A one-time reply is used before the standing one, so presign and storage still succeed and
    // only finalize differs.
    server.once("POST", finalize_path, Reply::text(200, body, "application/json"));
    auto id = upload();
    ASSERT_FALSE(id.has_value()) << body;
    EXPECT_EQ(id.error(), ApiError::decode("anexo sem Id")) << body;
    EXPECT_EQ(id.error().message(), "resposta inesperada do servidor: anexo sem Id");
  }
  script_happy_path();
  // A body that is not JSON fails in the parser, before the Id is looked for, so only the kind of
  // error is compared.
  server.once("POST", finalize_path, Reply::text(200, "not json"));
  auto id = upload();
  ASSERT_FALSE(id.has_value());
  EXPECT_EQ(id.error().kind(), ApiError::Kind::Decode);
}

TEST_F(AttachmentTransfer, UnreadablePresignStopsBeforeTheUpload) {
  script_happy_path();
  // In turn: s3Key missing, fields missing, s3Key given twice, a numeric attachmentId, and an
  // empty body. The repeated member is refused although both values are equal.
  for (const char* body : {R"({"attachmentId":"a","upload":{"url":"https://s","fields":{}}})",
                           R"({"attachmentId":"a","s3Key":"k","upload":{"url":"https://s"}})",
                           R"({"attachmentId":"a","s3Key":"k","s3Key":"k","upload":{"url":"u","fields":{}}})",
                           R"({"attachmentId":1,"s3Key":"k","upload":{"url":"u","fields":{}}})", ""}) {
    server.clear_requests();
    server.once("POST", presign_path, Reply::text(200, body, "application/json"));
    auto id = upload();
    ASSERT_FALSE(id.has_value()) << body;
    EXPECT_EQ(id.error().kind(), ApiError::Kind::Decode) << body;
    // One request means that presign was sent and neither storage nor finalize followed.
    EXPECT_EQ(server.request_count(), 1u) << body;
  }
}

TEST_F(AttachmentTransfer, RefusalsGetTheAttachmentWording) {
  struct Case {
    std::string path;
    unsigned status;
    std::string body;
    ApiError expected;
  };
  // A 404 gets a fixed code and text at either step, whatever its body says. A 403 is reworded
  // only when the message matches exactly; the same words with a small "i" pass unchanged. A 410
  // gets its own text but keeps the code from the body, or HTTP_410 without one. The 401 and 500
  // rows show the general mapping left alone.
  const Case cases[] = {
      {presign_path, 404, "",
       ApiError::status(404, "NOT_FOUND",
                        "Anexo indisponível: só quem criou o item gerencia os anexos dele (ou o item foi excluído)")},
      {finalize_path, 404, R"({"error":"X"})",
       ApiError::status(404, "NOT_FOUND",
                        "Anexo indisponível: só quem criou o item gerencia os anexos dele (ou o item foi excluído)")},
      {presign_path, 403, R"({"error":"FORBIDDEN","message":"Insufficient permissions"})",
       ApiError::status(403, "FORBIDDEN", "Seu papel no workspace não permite alterar anexos")},
      {presign_path, 403, R"({"error":"FORBIDDEN","message":"insufficient permissions"})",
       ApiError::status(403, "FORBIDDEN", "insufficient permissions")},
      {finalize_path, 410, R"({"error":"GONE","message":"gone"})",
       ApiError::status(410, "GONE", "Este anexo é de um registro antigo e não está mais no armazenamento")},
      {finalize_path, 410, "",
       ApiError::status(410, "HTTP_410", "Este anexo é de um registro antigo e não está mais no armazenamento")},
      {presign_path, 401, "", ApiError::unauthorized()},
      {presign_path, 500, R"({"error":"E","message":"m"})", ApiError::status(500, "E", "m")},
  };
  for (const auto& c : cases) {
    script_happy_path();
    // Where the path is finalize's, the two earlier steps succeed first, so the refusal arrives
    // after the bytes were uploaded.
    server.once("POST", c.path, Reply::text(c.status, c.body, "application/json"));
    auto id = upload();
    ASSERT_FALSE(id.has_value()) << c.path << " " << c.status;
    EXPECT_EQ(id.error(), c.expected) << c.path << " " << c.status;
  }
}

// Both ids are checked before any request is built. An id such as "../x" would otherwise change
// the path it is joined to. The server is scripted for success, so the count of zero comes from
// the client's own refusal.
TEST_F(AttachmentTransfer, MalformedIdsSendNothing) {
  script_happy_path();
  auto id = upload("not-an-id");
  ASSERT_FALSE(id.has_value());
  EXPECT_EQ(id.error(), ApiError::status(400, "INVALID_INPUT", "Identificador inválido"));
  EXPECT_FALSE(delete_remote_attachment(client, crypto::SecretText("t"), "", "x", attachment).has_value());
  EXPECT_FALSE(delete_remote_attachment(client, crypto::SecretText("t"), "", item, "../x").has_value());
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(AttachmentTransfer, DeleteAndItsRefusals) {
  const std::string path = "/api/ciphers/" + item + "/attachment/" + attachment;
  // One-time replies for the same path are used up in the order given: success, 404, then 403. The
  // first has a body that is not JSON, so the deletion has to succeed without reading it.
  server.once("DELETE", path, Reply::text(200, "ignored"));
  server.once("DELETE", path, Reply::empty(404));
  server.once("DELETE", path, Reply::json(403, {{"error", "F"}, {"message", "Insufficient permissions"}}));

  EXPECT_TRUE(delete_remote_attachment(client, crypto::SecretText("t"), "", item, attachment).has_value());
  auto gone = delete_remote_attachment(client, crypto::SecretText("t"), "", item, attachment);
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ(gone.error().http_status(), 404);
  EXPECT_EQ(gone.error().code(), "NOT_FOUND");
  auto forbidden = delete_remote_attachment(client, crypto::SecretText("t"), "", item, attachment);
  ASSERT_FALSE(forbidden.has_value());
  EXPECT_EQ(forbidden.error().message(), "Seu papel no workspace não permite alterar anexos");
  // The refusal concerns this one attachment, so a pass over several may go on.
  EXPECT_FALSE(stops_attachment_pass(forbidden.error()));
  auto requests = server.requests_to("DELETE", path);
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].body, "");
}

// A lost session or connection would fail the remaining attachments too, whereas the other errors
// belong to a single one. The 502 at the end shows that even a server-side status does not stop
// the pass.
TEST(AttachmentPassErrors, OnlyUnauthorizedAndNetworkStopThePass) {
  EXPECT_TRUE(stops_attachment_pass(ApiError::unauthorized()));
  EXPECT_TRUE(stops_attachment_pass(ApiError::network("x")));
  EXPECT_FALSE(stops_attachment_pass(ApiError::not_found()));
  EXPECT_FALSE(stops_attachment_pass(ApiError::conflict(std::nullopt)));
  EXPECT_FALSE(stops_attachment_pass(ApiError::decode("x")));
  EXPECT_FALSE(stops_attachment_pass(ApiError::status(502, "UPLOAD_TARGET_INVALID", "x")));
}

class AttachmentDownload : public ApiFixture {
 protected:
  std::expected<HttpResponse, ApiError> download(std::string_view path,
                                                 std::size_t limit = max_attachment_download_bytes) {
    // The limit is set on an ordinary API request before it is sent. The "/d" used below is not
    // one of the small-answer paths, so answer_limit_for adds no cap of its own.
    HttpRequest request = build_api_request(client, Method::Get, path, crypto::SecretText("tok"), "");
    limit_attachment_download(request, limit);
    return send_attachment_request(request);
  }
  // Written as a raw reply, so a length of 100 MB can be announced without producing that many
  // bytes.
  static Reply announcing(std::size_t length) {
    Reply r;  // announces a length, sends two bytes and closes
    r.raw = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(length) + "\r\n\r\nzz";
    return r;
  }
  static void expect_too_large(const std::expected<HttpResponse, ApiError>& answer) {
    // A fatal assertion here leaves only this helper; the calling test carries on.
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), download_too_large_error());
    EXPECT_EQ(answer.error().message(), "O anexo é maior que o limite de 100 MB");
    EXPECT_EQ(answer.error().http_status(), 413);
    EXPECT_EQ(answer.error().code(), "DOWNLOAD_TOO_LARGE");
  }
};

TEST_F(AttachmentDownload, AnnouncedLengthOneByteOverTheLimitIsRefusedAtOnce) {
  // 100 * 1024 * 1024 bytes, the "100 MB" of the error message.
  EXPECT_EQ(max_attachment_download_bytes, 104'857'600u);
  server.once("GET", "/d", announcing(max_attachment_download_bytes + 1));
  // Only two bytes ever arrive, so the refusal can come only from the announced length.
  expect_too_large(download("/d"));
  // Exactly at the limit the length is accepted; the cut body then fails on its own.
  server.once("GET", "/d", announcing(max_attachment_download_bytes));
  auto cut = download("/d");
  ASSERT_FALSE(cut.has_value());
  // The connection closes with two of the 104857600 bytes sent, which is a transport failure and
  // not an oversized answer.
  EXPECT_EQ(cut.error().kind(), ApiError::Kind::Network);
}

TEST_F(AttachmentDownload, ReceivedBytesAtTheExactEdge) {
  constexpr std::size_t limit = 4096;
  // A chunked answer has no Content-Length, so its size shows only as the bytes are counted on
  // arrival; the plain one announces it. Both must accept 4096 bytes and refuse 4097.
  for (bool chunked : {false, true}) {
    Reply exact = Reply::text(200, std::string(limit, 'z'), "application/octet-stream");
    exact.chunked = chunked;
    Reply over = Reply::text(200, std::string(limit + 1, 'z'), "application/octet-stream");
    over.chunked = chunked;
    // The order matters: the first download takes the exact reply and the second the longer one.
    server.once("GET", "/d", exact);
    server.once("GET", "/d", over);
    auto answer = download("/d", limit);
    ASSERT_TRUE(answer.has_value()) << answer.error().message();
    EXPECT_EQ(answer->body.size(), limit);
    expect_too_large(download("/d", limit));
  }
}

}  // namespace
}  // namespace tessary::api
