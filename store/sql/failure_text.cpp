/*
 * Turns database failures into short Portuguese sentences and sends the driver's own text to the
 * log. The three functions share one scheme: walk a table in order, take the first match, and fall
 * back to a general sentence when nothing fits. They differ in the key. Free PostgreSQL messages
 * are searched for known phrases, refused statements are matched by the start of their SQLSTATE,
 * and SQLite errors by primary result code. The last two also append the code to the sentence.
 */
#include "store/sql/failure_text.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <span>

#include "store/log.h"

namespace tessary::store::sql {
namespace {

// A cause, told by any one of the driver's phrases.
struct PhraseCause {
  // Both members only point elsewhere, here at constant arrays and literals that live as long as
  // the program.
  std::span<const std::string_view> phrases;
  std::string_view text;
};

// Phrases in these lists must be lower case: they are compared with a lowered message, so one with
// a capital letter would never match.
constexpr std::string_view kAuthPhrases[] = {"password authentication failed", "no password supplied",
                                             "authentication failed", "role \"", "password is required"};
// Such a refusal can read: no pg_hba.conf entry for host "h", user "u", database "d". It also
// contains the phrase for a missing database, so this cause has to be tried before that one.
constexpr std::string_view kHbaPhrases[] = {"pg_hba.conf"};
constexpr std::string_view kCertificatePhrases[] = {"certificate", "ssl error", "ssl syscall"};
constexpr std::string_view kNoSslPhrases[] = {"server does not support ssl"};
constexpr std::string_view kDatabasePhrases[] = {"database \""};
constexpr std::string_view kHostPhrases[] = {"could not translate host name", "name or service not known",
                                             "temporary failure in name resolution"};
// The second phrase is what a missing Unix socket gives. A certificate file that cannot be opened
// may end in the same words, but the certificate cause is tried earlier and takes it.
constexpr std::string_view kRefusedPhrases[] = {"connection refused", "no such file or directory"};
constexpr std::string_view kTimeoutPhrases[] = {"timeout expired", "timed out"};
constexpr std::string_view kUnreachablePhrases[] = {"no route to host", "network is unreachable"};
constexpr std::string_view kFullPhrases[] = {"too many clients", "remaining connection slots"};
constexpr std::string_view kUnavailablePhrases[] = {"starting up", "shutting down", "recovery mode"};
// Broad phrases, tried last so that a more exact cause wins: "could not receive data from server:
// Connection timed out" is told as a time-out, not as a lost connection.
constexpr std::string_view kLostPhrases[] = {
    "server closed the connection", "connection reset", "could not receive", "could not send",
    "no connection to the server",  "eof detected"};

// The first that matches wins: an authentication refusal also names the
// server and a missing certificate file also "does not exist".
constexpr PhraseCause kPostgresCauses[] = {
    {kHbaPhrases, "o servidor do banco não aceita conexões deste usuário a partir deste computador"},
    {kAuthPhrases, "o servidor do banco recusou o usuário ou a senha"},
    {kNoSslPhrases, "o servidor do banco não aceita conexão segura (SSL)"},
    {kCertificatePhrases, "o certificado do servidor do banco não foi aceito"},
    {kDatabasePhrases, "o banco informado não existe no servidor"},
    {kHostPhrases, "o servidor do banco não foi encontrado (confira o endereço)"},
    {kRefusedPhrases, "o servidor do banco recusou a conexão (confira se ele está no ar e a porta)"},
    {kTimeoutPhrases, "o servidor do banco não respondeu a tempo"},
    {kUnreachablePhrases, "a rede do servidor do banco não está acessível"},
    {kFullPhrases, "o servidor do banco está com conexões demais"},
    {kUnavailablePhrases, "o servidor do banco está indisponível no momento"},
    {kLostPhrases, "a conexão com o servidor do banco caiu"},
};

// The code is compared as a prefix, so one table serves both lengths. 23505 finds its own entry,
// while 23503 has none and falls to class 23. A class placed above its whole codes would hide
// them.
struct CodeCause {
  std::string_view code;  // a whole SQLSTATE, or its two-character class
  std::string_view text;
};

// Whole codes first, then classes.
constexpr CodeCause kSqlstateCauses[] = {
    {"42501", "o usuário do banco não tem permissão para esta operação"},
    {"23505", "o registro já existe no banco"},
    {"40001", "outra operação no banco mudou os mesmos dados; tente de novo"},
    {"40P01", "outra operação no banco mudou os mesmos dados; tente de novo"},
    {"3D000", "o banco informado não existe no servidor"},
    {"25006", "o banco só permite leitura"},
    {"57014", "o comando foi cancelado pelo servidor do banco"},
    {"42710", "o objeto já existe no banco"},
    {"42P04", "o objeto já existe no banco"},
    {"42P06", "o objeto já existe no banco"},
    {"42P07", "o objeto já existe no banco"},
    {"42P01", "a estrutura do banco não é a esperada"},
    {"42703", "a estrutura do banco não é a esperada"},
    {"42883", "a estrutura do banco não é a esperada"},
    {"08", "a conexão com o servidor do banco caiu"},
    {"28", "o servidor do banco recusou o usuário ou a senha"},
    {"23", "o banco recusou dados que violam uma de suas regras"},
    {"53", "o servidor do banco está sem recursos (disco, memória ou conexões)"},
    {"57", "o servidor do banco está indisponível no momento"},
    {"22", "o banco recusou um valor inválido"},
};

struct SqliteCause {
  int code;
  std::string_view text;
};

// Entries must be primary codes (0 to 255). The lookup masks the incoming code, so an extended
// code listed here would never match.
constexpr SqliteCause kSqliteCauses[] = {
    {SQLITE_BUSY, "o banco está ocupado por outro processo"},
    {SQLITE_LOCKED, "o banco está ocupado por outra operação"},
    {SQLITE_CANTOPEN, "não foi possível abrir o arquivo do banco"},
    {SQLITE_PERM, "sem permissão de acesso ao arquivo do banco"},
    {SQLITE_AUTH, "sem permissão de acesso ao arquivo do banco"},
    {SQLITE_READONLY, "o arquivo do banco só permite leitura"},
    {SQLITE_IOERR, "erro de leitura ou gravação no arquivo do banco"},
    {SQLITE_CORRUPT, "o arquivo do banco está corrompido"},
    {SQLITE_NOTADB, "o arquivo não é um banco de dados"},
    {SQLITE_FULL, "não há espaço livre no disco"},
    {SQLITE_NOMEM, "memória insuficiente"},
    {SQLITE_CONSTRAINT, "o banco recusou dados que violam uma de suas regras"},
    {SQLITE_INTERRUPT, "a operação no banco foi interrompida"},
    {SQLITE_TOOBIG, "o dado é grande demais para o banco"},
    {SQLITE_MISMATCH, "o banco recusou um valor do tipo errado"},
    {SQLITE_RANGE, "parâmetro do comando fora do intervalo"},
    {SQLITE_SCHEMA, "a estrutura do banco mudou durante a operação; tente de novo"},
    {SQLITE_PROTOCOL, "o banco está ocupado por outro processo"},
};

std::string lower(std::string_view text) {
  std::string out(text);
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which
  // bytes of accented letters are where char is signed.
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

// The order of causes decides, not where a phrase stands in the message. The result carries only
// the chosen sentence; the server's wording is found in the log.
std::string postgres_failure_text(std::string_view message) {
  store_log()->warn("PostgreSQL: {}", message);
  const std::string text = lower(message);
  for (const auto& cause : kPostgresCauses) {
    for (const auto phrase : cause.phrases) {
      if (text.find(phrase) != std::string::npos) return std::string(cause.text);
    }
  }
  return "não foi possível falar com o servidor do banco";
}

// A code with neither an entry nor a listed class, such as 42601, keeps the general sentence but
// still shows its SQLSTATE. An empty code matches nothing and gets no suffix.
std::string postgres_statement_text(std::string_view sqlstate, std::string_view server_text) {
  store_log()->warn("PostgreSQL recusou o comando ({}): {}", sqlstate, server_text);
  std::string_view sentence = "o servidor do banco recusou o comando";
  for (const auto& cause : kSqlstateCauses) {
    if (sqlstate.starts_with(cause.code)) {
      sentence = cause.text;
      break;
    }
  }
  std::string out(sentence);
  if (!sqlstate.empty()) out += " (SQLSTATE " + std::string(sqlstate) + ")";
  return out;
}

std::string sqlite_failure_text(int code, std::string_view driver_text) {
  // A busy file is retried by the callers: not worth a warning.
  const bool busy = (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED;
  store_log()->log(busy ? spdlog::level::debug : spdlog::level::warn, "SQLite ({}): {}", code, driver_text);
  std::string_view sentence = "o comando no banco falhou";
  for (const auto& cause : kSqliteCauses) {
    // The low byte of an extended code is its primary code: 2067 (unique constraint) & 0xff is 19,
    // SQLITE_CONSTRAINT.
    if (cause.code == (code & 0xff)) {
      sentence = cause.text;
      break;
    }
  }
  // Shows the full code, not the masked one, so 2067 stays distinguishable from other constraint
  // failures.
  return std::string(sentence) + " (código " + std::to_string(code) + ")";
}

}  // namespace tessary::store::sql
