/*
 * Brings up one store per test on the back end named by the test parameter, and takes it down
 * again. SetUp settles location_, opens the store there and saves a first profile; reopen and
 * fail_on then work on that same database, so they need SetUp to have finished.
 */
#include "tests/support/store_fixture.h"

namespace tessary::store::testing {

void BackendTest::SetUp() {
  if (postgres()) {
    env_ = pg_env();
    if (!env_) GTEST_SKIP() << "TESSARY_TEST_PG_* não definidas: sem cluster PostgreSQL de teste";
    schema_.emplace(*env_);
    location_ = PostgresLocation{schema_->url_for(env_->admin_url)};
  } else {
    location_ = SqliteLocation{dir_.path() / "vault.db"};
  }
  auto opened = Store::open(location_, clock_);
  ASSERT_TRUE(opened) << opened.error().message();
  store_.emplace(std::move(*opened));
  auto saved = store_->save_profile(make_profile(kProfileId));
  ASSERT_TRUE(saved) << saved.error().message();
}

void BackendTest::TearDown() {
  // A skipped or failed SetUp leaves store_ empty, hence the check. The store closes before
  // schema_ goes, because dropping a schema waits for locks that open connections hold on its
  // tables.
  if (store_) store_->close();
  store_.reset();
  schema_.reset();
}

Store BackendTest::reopen() const {
  auto opened = Store::open(location_, clock_);
  EXPECT_TRUE(opened) << opened.error().message();
  return std::move(*opened);
}

void BackendTest::fail_on(const std::string& table, const std::string& event) const {
  if (!postgres()) {
    exec(*store_, "CREATE TRIGGER tsd_fail_" + table + " BEFORE " + event + " ON " + table +
                      " BEGIN SELECT RAISE(ABORT, 'falha de teste'); END");
    return;
  }
  // OR REPLACE lets triggers on several tables of the schema share this function.
  schema_->admin_exec(
      "CREATE OR REPLACE FUNCTION tsd_fail() RETURNS trigger LANGUAGE plpgsql AS "
      "$$ BEGIN RAISE EXCEPTION 'falha de teste'; END $$");
  schema_->admin_exec("CREATE TRIGGER tsd_fail_" + table + " BEFORE " + event + " ON " + table +
                      " FOR EACH STATEMENT EXECUTE FUNCTION tsd_fail()");
}

std::string backend_name(const ::testing::TestParamInfo<StoreKind>& info) {
  return info.param == StoreKind::Sqlite ? "Sqlite" : "Postgres";
}

}  // namespace tessary::store::testing
