// Statement splitting, PostgreSQL address checks and the time text form.
#include <gtest/gtest.h>

#include <regex>

#include "store/clock.h"
#include "store/migrations.h"
#include "store/pg_address.h"
#include "store/sql/split.h"

namespace tessary::store {
namespace {

using sql::split_sql_statements;
using Statements = std::vector<std::string>;

TEST(SplitSqlStatements, CutsAtSemicolonsOutsideQuotesBodiesAndComments) {
  struct Case {
    std::string script;
    Statements expected;
  };
  const std::vector<Case> cases = {
      {"SELECT 1; SELECT 2", {"SELECT 1", "SELECT 2"}},
      {"  ;;  ; ", {}},
      {"-- only a comment\n-- another", {}},
      {"SELECT 'a;b'; SELECT 2", {"SELECT 'a;b'", "SELECT 2"}},
      {"SELECT 'it''s;'; X", {"SELECT 'it''s;'", "X"}},
      {"A -- drop; this\nB;C", {"A \nB", "C"}},
      {"A - B; C", {"A - B", "C"}},
      {"DO $$ BEGIN X; Y; END $$; Z", {"DO $$ BEGIN X; Y; END $$", "Z"}},
      {"DO $body$ X; $$ ; $body$; Z", {"DO $body$ X; $$ ; $body$", "Z"}},
      {"SELECT $1, $2; SELECT 3", {"SELECT $1, $2", "SELECT 3"}},
      {"SELECT 1 $", {"SELECT 1 $"}},
      {"SELECT $1;SELECT $x", {"SELECT $1", "SELECT $x"}},
      {"DO $$ unterminated; body", {"DO $$ unterminated; body"}},
      {"SELECT '--not a comment'; B", {"SELECT '--not a comment'", "B"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(split_sql_statements(c.script), c.expected) << c.script;
  }
}

TEST(SplitSqlStatements, PostgresFirstMigrationIsSixTablesAnIndexAndOneDoBlock) {
  auto statements = split_sql_statements(migrations_for(StoreKind::Postgres)[0].sql);
  ASSERT_EQ(statements.size(), 8u);
  for (std::size_t i : {0u, 1u, 2u, 4u, 5u, 6u}) {
    EXPECT_TRUE(statements[i].starts_with("CREATE TABLE IF NOT EXISTS")) << statements[i];
  }
  EXPECT_TRUE(statements[3].starts_with("CREATE INDEX IF NOT EXISTS ciphers_profile_state_idx"));
  EXPECT_TRUE(statements[7].starts_with("DO $$")) << statements[7];
  EXPECT_TRUE(statements[7].ends_with("$$"));
}

TEST(SplitSqlStatements, EveryMigrationHasAtLeastOneStatementAndVersionsAreOneToSeven) {
  for (StoreKind kind : {StoreKind::Sqlite, StoreKind::Postgres}) {
    auto table = migrations_for(kind);
    ASSERT_EQ(table.size(), 7u);
    for (std::size_t i = 0; i < table.size(); ++i) {
      EXPECT_EQ(table[i].version, static_cast<std::int64_t>(i + 1));
      EXPECT_FALSE(split_sql_statements(table[i].sql).empty());
    }
  }
}

TEST(PostgresAddress, CertificateVerificationCheck) {
  struct Case {
    std::string url;
    bool verifies;
  };
  const std::vector<Case> cases = {
      {"postgres://u:p@srv/db?sslmode=verify-full", true},
      {"postgres://u:p@srv/db?sslmode=verify-ca", true},
      {"postgres://u:p@srv/db?sslmode=VERIFY-FULL", true},
      {"postgres://u:p@srv/db?sslmode=%20verify-full%20", true},
      {"postgres://u:p@srv/db?sslmode=+verify-ca+", true},
      {"postgres://u:p@srv/db?ssl-mode=verify-full", true},
      {"postgres://u:p@srv/db?sslrootcert=/ca.crt&sslmode=verify-full", true},
      {"postgres://u:p@srv/db", false},
      {"postgres://u:p@srv/db?sslmode=require", false},
      {"postgres://u:p@srv/db?sslmode=prefer", false},
      {"postgres://u:p@srv/db?sslmode=verify-full&sslmode=verify-full", false},
      {"postgres://u:p@srv/db?sslmode=verify-full&ssl-mode=verify-ca", false},
      {"postgres://u:p@srv/db?SSLMODE=verify-full", false},
      {"postgres://u:p@srv/db?xsslmode=verify-full", false},
      {"postgres://u p@srv/db?sslmode=verify-full", false},  // does not parse
  };
  for (const auto& c : cases) EXPECT_EQ(postgres_url_verifies_tls(c.url), c.verifies) << c.url;
}

TEST(PostgresAddress, SchemePrefixIsExactAndCaseSensitive) {
  EXPECT_TRUE(has_postgres_scheme("postgres://srv/db"));
  EXPECT_TRUE(has_postgres_scheme("postgresql://srv/db"));
  EXPECT_FALSE(has_postgres_scheme("Postgres://srv/db"));
  EXPECT_FALSE(has_postgres_scheme("postgres:/srv/db"));
  EXPECT_FALSE(has_postgres_scheme("mysql://srv/db"));
}

TEST(PostgresAddress, RedactionHidesEverySpellingOfThePassword) {
  struct Case {
    std::string message, url, expected;
  };
  const std::vector<Case> cases = {
      {"falha: s%C3%A9gredo e ségredo", "postgres://ana:s%C3%A9gredo@srv/db?sslmode=verify-full", "falha: *** e ***"},
      {"senha q1w2 recusada", "postgres://ana@srv/db?password=q1w2&sslmode=verify-full", "senha *** recusada"},
      {"sem senha na mensagem", "postgres://ana:pw@srv/db", "sem senha na mensagem"},
      {"ana@srv", "postgres://ana:@srv/db", "ana@srv"},  // an empty password hides nothing
      {"pw", "not a url", "pw"},
      {"invalid option near ana:segredo@db", "postgres://ana:segredo@db/cofre", "invalid option near ana:***@db"},
      {"near topsecret", "host=db user=ana password=topsecret", "near ***"},  // libpq's key=value form
      {"aa aa", "postgres://u:aa@h/d", "*** ***"},
  };
  for (const auto& c : cases) EXPECT_EQ(redact_postgres_password(c.message, c.url), c.expected) << c.url;
}

TEST(PostgresAddress, DisplayFormDropsSchemePasswordAndQuery) {
  EXPECT_EQ(postgres_display_address("postgres://ana:segredo@srv:5432/cofre?sslmode=verify-full"),
            "ana@srv:5432/cofre");
  EXPECT_EQ(postgres_display_address("postgresql://srv/cofre?sslmode=verify-ca"), "srv/cofre");
  EXPECT_EQ(postgres_display_address("postgres://:pw@srv/db"), "srv/db");
  // A raw "@" in the user information: the server is what follows the last
  // one, and the name stops at the first ":" or "@", so no reading of the
  // text can put the password into the display form.
  EXPECT_EQ(postgres_display_address("postgres://a@b:p@ss@srv/db"), "a@srv/db");
}

TEST(PostgresAddress, DisplayFormNeverShowsThePassword) {
  struct Case {
    std::string url;
    std::string display;
  };
  const Case cases[] = {
      {"postgres://ana@srv:5432/cofre", "ana@srv:5432/cofre"},
      {"postgres://ana:@srv/cofre", "ana@srv/cofre"},
      {"postgres://ana:p@ss@srv/cofre", "ana@srv/cofre"},
      {"postgres://ana:p@s@s@srv/cofre?sslmode=require", "ana@srv/cofre"},
      {"postgres://ana:se%40gr%3Ado@srv/cofre", "ana@srv/cofre"},
      {"postgres://an%61:segredo@srv/cofre", "an%61@srv/cofre"},
      {"postgres://srv/cofre?password=segredo", "srv/cofre"},
      {"postgres://ana@srv/cofre?user=x&password=segredo#frag", "ana@srv/cofre"},
      {"postgres://ana:segredo@srv/cofre?password=outro@x", "ana@srv/cofre"},
      {"postgres://ana:12?pw@srv/cofre", "ana@srv/cofre"},            // libpq ends the user part at this "@"
      {"postgres://ana:5432y?password=@srv/cofre", "ana@srv/cofre"},  // the "?" is in the password
      {"postgres://ana:se/gredo@srv/cofre", "ana@srv/cofre"},         // raw "/" in the password
      {"postgres://ana:12/34@srv/cofre", "ana@srv/cofre"},
      {"postgres://ana:segredo@[::1]:5432/cofre", "ana@[::1]:5432/cofre"},
      {"postgresql://ana:se gredo@srv/cofre", "ana@srv/cofre"},  // does not parse
      {"ana:segredo@srv:5432/cofre", "ana@srv:5432/cofre"},      // no scheme
      {"srv:5432/cofre", "srv:5432/cofre"},
      {"postgres:///cofre?host=/run/postgresql", "/cofre"},
      {"host=srv port=5432 user=ana password=segredo dbname=cofre", "ana@srv:5432/cofre"},
      {"host = srv password = 'se gr\\'edo' user=ana", "ana@srv"},
      {"password=segredo", ""},
      // An "@" among the parameters is never the end of the user information.
      {"postgres://srv/cofre?port=5433&password=segredo&application_name=cofre@escritorio", "srv/cofre"},
      {"postgres://srv:5432/cofre?password=se@gredo", "srv:5432/cofre"},
      {"postgres://ana@srv/cofre?password=se@gr@edo#x@y", "ana@srv/cofre"},
      {"postgres://srv/cofre#password=segredo@x", "srv/cofre"},
      {"srv/cofre?password=segredo@x", "srv/cofre"},
      // libpq reads host ana, port 5432, database y and the password "se@srv/cofre".
      {"postgres://ana:5432/y?password=se@srv/cofre", "ana:5432/y"},
      // Only hosts, numeric ports and a database name are shown.
      {"postgres://ana:pw@h1:5432,h2,[::1]:6543/cofre?sslmode=verify-full", "ana@h1:5432,h2,[::1]:6543/cofre"},
      {"postgres://ana:pw@srv:segredo/cofre", "ana@srv/cofre"},
      {"postgres://srv/co=fre&password=segredo", "srv"},
      {"host=srv password=se://gredo@x", "srv"},
      {"password=se@gredo host=srv dbname=cofre", "srv/cofre"},
      // The parts are shown even where a password's text spells them.
      {"host=srv password=srv/cofre dbname=cofre", "srv/cofre"},
      // Every blank libpq reads ends a keyword value, form feed and vertical tab too.
      {"host=srv\fpassword=segredo\vdbname=cofre", "srv/cofre"},
      {"host=srv port=5432\f password = segredo\tuser=ana", "ana@srv:5432"},
  };
  for (const auto& c : cases) EXPECT_EQ(postgres_display_address(c.url), c.display) << c.url;
}

TEST(Rfc3339, FixedWidthUtcWithTruncatedMilliseconds) {
  using namespace std::chrono;
  auto t = sys_days{year{2025} / 3 / 7} + hours{9} + minutes{5} + seconds{3} + microseconds{7100};
  EXPECT_EQ(format_rfc3339(time_point_cast<system_clock::duration>(t)), "2025-03-07T09:05:03.007Z");
  auto late = sys_days{year{1999} / 12 / 31} + hours{23} + minutes{59} + seconds{59} + microseconds{999999};
  EXPECT_EQ(format_rfc3339(time_point_cast<system_clock::duration>(late)), "1999-12-31T23:59:59.999Z");
  std::string now = now_rfc3339(*system_wall_clock());
  EXPECT_EQ(now.size(), 24u);
  EXPECT_TRUE(std::regex_match(now, std::regex(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z)"))) << now;
}

}  // namespace
}  // namespace tessary::store
