// The system's and the database drivers' failures reach the user as
// Portuguese sentences chosen by cause; the English texts stay in the log.
#include "store/system_text.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/sql/connection.h"
#include "store/sql/failure_text.h"
#include "tests/support/temp_dir.h"

namespace tessary::store {
namespace {

TEST(SystemErrorText, EachCauseHasItsSentence) {
  struct Case {
    int err;
    const char* text;
  };
  const std::vector<Case> cases = {
      {ENOENT, "o arquivo ou a pasta não existe"},
      {EACCES, "sem permissão de acesso"},
      {EPERM, "sem permissão de acesso"},
      {EISDIR, "o caminho é uma pasta, não um arquivo"},
      {ENXIO, "o caminho não é um arquivo comum"},
      {ENOSPC, "não há espaço livre no disco"},
      {EDQUOT, "não há espaço livre no disco"},
      {EROFS, "o disco só permite leitura"},
      {ENOTSUP, "a operação não é possível com este arquivo"},
      {EILSEQ, "o conteúdo não é um texto UTF-8 válido"},
      {ETIMEDOUT, "o tempo de espera se esgotou"},
      {ECONNREFUSED, "a conexão foi recusada"},
      {4095, "falha do sistema (erro 4095)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(system_error_text(std::error_code(c.err, std::generic_category())), c.text) << c.err;
    EXPECT_EQ(system_error_text(std::error_code(c.err, std::system_category())), c.text) << c.err;
    EXPECT_EQ(errno_text(c.err), c.text) << c.err;
  }
}

TEST(SystemErrorText, RealFileFailuresNeverCarryTheSystemsEnglish) {
  test::TempDir dir;
  std::filesystem::create_directory(dir.path() / "pasta");
  std::error_code missing;
  (void)std::filesystem::file_size(dir.path() / "nada", missing);
  std::error_code folder;
  (void)std::filesystem::file_size(dir.path() / "pasta", folder);
  std::ofstream(dir.path() / "pasta" / "x") << "x";
  std::error_code not_empty;
  std::filesystem::remove(dir.path() / "pasta", not_empty);

  const std::vector<std::pair<std::error_code, const char*>> cases = {
      {missing, "o arquivo ou a pasta não existe"},
      {folder, "o caminho é uma pasta, não um arquivo"},
      {not_empty, "a pasta não está vazia"},
  };
  for (const auto& [error, text] : cases) {
    ASSERT_TRUE(error) << text;
    const std::string shown = system_error_text(error);
    EXPECT_EQ(shown, text);
    EXPECT_EQ(shown.find(error.message()), std::string::npos) << shown;
  }
}

TEST(PostgresFailureText, LibpqConnectionTextsAreToldByCause) {
  struct Case {
    const char* libpq;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"connection to server at \"127.0.0.1\", port 5432 failed: FATAL:  password authentication failed for user "
       "\"tessary\"",
       "o servidor do banco recusou o usuário ou a senha"},
      {"connection to server at \"127.0.0.1\", port 5432 failed: fe_sendauth: no password supplied",
       "o servidor do banco recusou o usuário ou a senha"},
      {"connection to server at \"127.0.0.1\", port 5432 failed: FATAL:  role \"ninguem\" does not exist",
       "o servidor do banco recusou o usuário ou a senha"},
      {"connection to server at \"127.0.0.1\", port 5432 failed: FATAL:  no pg_hba.conf entry for host "
       "\"127.0.0.1\", user \"u\", database \"d\", no encryption",
       "o servidor do banco não aceita conexões deste usuário a partir deste computador"},
      {"could not translate host name \"db.invalid\" to address: Name or service not known",
       "o servidor do banco não foi encontrado (confira o endereço)"},
      {"connection to server at \"127.0.0.1\", port 1 failed: Connection refused\n\tIs the server running on that "
       "host and accepting TCP/IP connections?",
       "o servidor do banco recusou a conexão (confira se ele está no ar e a porta)"},
      {"connection to server at \"10.255.255.1\", port 5432 failed: timeout expired",
       "o servidor do banco não respondeu a tempo"},
      {"connection to server at \"db\", port 5432 failed: SSL error: certificate verify failed",
       "o certificado do servidor do banco não foi aceito"},
      {"connection to server at \"db\", port 5432 failed: root certificate file \"/root/.postgresql/root.crt\" does "
       "not exist",
       "o certificado do servidor do banco não foi aceito"},
      {"connection to server at \"db\", port 5432 failed: server does not support SSL, but SSL was required",
       "o servidor do banco não aceita conexão segura (SSL)"},
      {"connection to server at \"127.0.0.1\", port 5432 failed: FATAL:  database \"nada\" does not exist",
       "o banco informado não existe no servidor"},
      {"connection to server at \"10.0.0.9\", port 5432 failed: No route to host",
       "a rede do servidor do banco não está acessível"},
      {"connection to server at \"127.0.0.1\", port 5432 failed: FATAL:  sorry, too many clients already",
       "o servidor do banco está com conexões demais"},
      {"connection to server at \"127.0.0.1\", port 5432 failed: FATAL:  the database system is starting up",
       "o servidor do banco está indisponível no momento"},
      {"server closed the connection unexpectedly\n\tThis probably means the server terminated abnormally",
       "a conexão com o servidor do banco caiu"},
      {"algo que o libpq nunca disse", "não foi possível falar com o servidor do banco"},
  };
  for (const auto& c : cases) EXPECT_EQ(sql::postgres_failure_text(c.libpq), c.text) << c.libpq;
}

TEST(PostgresFailureText, RefusedStatementsAreToldBySqlstate) {
  struct Case {
    const char* sqlstate;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"42501", "o usuário do banco não tem permissão para esta operação (SQLSTATE 42501)"},
      {"23505", "o registro já existe no banco (SQLSTATE 23505)"},
      {"23503", "o banco recusou dados que violam uma de suas regras (SQLSTATE 23503)"},
      {"28P01", "o servidor do banco recusou o usuário ou a senha (SQLSTATE 28P01)"},
      {"08006", "a conexão com o servidor do banco caiu (SQLSTATE 08006)"},
      {"53100", "o servidor do banco está sem recursos (disco, memória ou conexões) (SQLSTATE 53100)"},
      {"57P01", "o servidor do banco está indisponível no momento (SQLSTATE 57P01)"},
      {"XX000", "o servidor do banco recusou o comando (SQLSTATE XX000)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sql::postgres_statement_text(c.sqlstate, "permission denied for table x"), c.text) << c.sqlstate;
  }
}

TEST(SqliteFailureText, ResultCodesAreToldByCauseWithTheirNumber) {
  struct Case {
    int code;
    const char* text;
  };
  const std::vector<Case> cases = {
      {SQLITE_BUSY, "o banco está ocupado por outro processo (código 5)"},
      {SQLITE_CANTOPEN, "não foi possível abrir o arquivo do banco (código 14)"},
      {SQLITE_READONLY, "o arquivo do banco só permite leitura (código 8)"},
      {SQLITE_IOERR_WRITE, "erro de leitura ou gravação no arquivo do banco (código 778)"},
      {SQLITE_NOTADB, "o arquivo não é um banco de dados (código 26)"},
      {SQLITE_FULL, "não há espaço livre no disco (código 13)"},
      {SQLITE_CONSTRAINT_UNIQUE, "o banco recusou dados que violam uma de suas regras (código 2067)"},
      {SQLITE_ERROR, "o comando no banco falhou (código 1)"},
  };
  for (const auto& c : cases) EXPECT_EQ(sql::sqlite_failure_text(c.code, "english"), c.text) << c.code;
}

TEST(SqliteFailureText, AFileThatIsNoDatabaseIsToldInPortuguese) {
  test::TempDir dir;
  const auto path = dir.path() / "texto.db";
  std::ofstream(path) << std::string(4096, 'x');
  auto conn = sql::open_sqlite(path.string());
  auto read = conn ? (*conn)->execute("SELECT 1 FROM sqlite_master") : std::unexpected(conn.error());
  ASSERT_FALSE(read);
  EXPECT_TRUE(read.error().message().starts_with("banco de dados: o arquivo não é um banco de dados (código 26)"))
      << read.error().message();
}

}  // namespace
}  // namespace tessary::store
