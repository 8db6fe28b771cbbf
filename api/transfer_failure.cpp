/*
 * Logs a failed transfer and picks the sentence shown for it. The libcurl result code is looked up
 * in a fixed table that groups related codes under one shared sentence, and a code without an
 * entry gets a generic text carrying its number. The table is constant, so calls share no changing
 * state here.
 */
#include "api/transfer_failure.h"

#include <curl/curl.h>

#include "api/log.h"

namespace tessary::api {
namespace {

struct Cause {
  CURLcode code;
  std::string_view text;
};

constexpr std::string_view kHost = "o endereço do servidor não foi encontrado (confira o endereço e a internet)";
constexpr std::string_view kCertificate = "o certificado do servidor não foi aceito";
constexpr std::string_view kDropped = "a conexão com o servidor caiu";

// Searched from the top, and the first match wins, so a second entry for the same code would have
// no effect. The order of different codes does not matter.
constexpr Cause kCauses[] = {
    {CURLE_COULDNT_RESOLVE_HOST, kHost},
    {CURLE_COULDNT_RESOLVE_PROXY, "o proxy configurado não foi encontrado"},
    {CURLE_COULDNT_CONNECT, "o servidor recusou a conexão ou está fora do ar"},
    {CURLE_OPERATION_TIMEDOUT, "o servidor não respondeu a tempo"},
    {CURLE_PEER_FAILED_VERIFICATION, kCertificate},
    {CURLE_SSL_CACERT_BADFILE, kCertificate},
    {CURLE_SSL_CERTPROBLEM, kCertificate},
    {CURLE_SSL_ISSUER_ERROR, kCertificate},
    {CURLE_SSL_PINNEDPUBKEYNOTMATCH, kCertificate},
    {CURLE_SSL_INVALIDCERTSTATUS, kCertificate},
    {CURLE_SSL_CONNECT_ERROR, "a conexão segura (TLS) com o servidor falhou"},
    {CURLE_SEND_ERROR, kDropped},
    {CURLE_RECV_ERROR, kDropped},
    {CURLE_GOT_NOTHING, kDropped},
    {CURLE_PARTIAL_FILE, kDropped},
    {CURLE_HTTP2, kDropped},
    {CURLE_HTTP2_STREAM, kDropped},
    {CURLE_UNSUPPORTED_PROTOCOL, "endereço do servidor inválido"},
    {CURLE_URL_MALFORMAT, "endereço do servidor inválido"},
    {CURLE_OUT_OF_MEMORY, "memória insuficiente"},
    {CURLE_ABORTED_BY_CALLBACK, "a transferência foi interrompida"},
    {CURLE_WRITE_ERROR, "a transferência foi interrompida"},
    {CURLE_READ_ERROR, "a transferência foi interrompida"},
    {CURLE_WEIRD_SERVER_REPLY, "o servidor respondeu fora do protocolo HTTP"},
};

}  // namespace

std::string transfer_failure_text(int curl_code, std::string_view curl_text) {
  // Logged before the lookup, so the number and libcurl's text are recorded even when several
  // codes share one sentence.
  api_log()->warn("falha de rede (curl {}): {}", curl_code, curl_text);
  for (const auto& cause : kCauses) {
    if (cause.code == curl_code) return std::string(cause.text);
  }
  // Reached for codes outside the table: CURLE_TOO_MANY_REDIRECTS, which is 47, reads "falha de
  // rede (código 47)".
  return "falha de rede (código " + std::to_string(curl_code) + ")";
}

}  // namespace tessary::api
