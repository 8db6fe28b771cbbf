#pragma once
// One fixture, two back ends: every test of a suite built on it runs on a
// fresh SQLite file and on a fresh schema of the PostgreSQL test cluster
// (skipped when the cluster's variables are absent). The PostgreSQL store
// is opened as the non-superuser admin role that owns the schema, on the
// system clock unless the suite asks for a manual one.

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/manual_clock.h"
#include "tests/support/test_db.h"

namespace tessary::store::testing {

inline constexpr const char* kProfileId = "11111111-1111-4111-8111-111111111111";
inline constexpr const char* kOtherProfileId = "22222222-2222-4222-8222-222222222222";

class BackendTest : public ::testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override;
  void TearDown() override;

  [[nodiscard]] bool postgres() const { return GetParam() == StoreKind::Postgres; }
  [[nodiscard]] StoreLocation location() const { return location_; }
  // Opens a second, independent handle on the same database (same clock).
  [[nodiscard]] Store reopen() const;
  // Creates a trigger that makes every statement of `event` ("DELETE" or
  // "INSERT") on `table` fail.
  void fail_on(const std::string& table, const std::string& event) const;

  Store& store() { return *store_; }
  // Opens the store on a manual clock instead of the system clock; call it
  // from the suite's constructor. The clock then moves only when told to.
  void use_manual_clock() { clock_ = std::make_shared<test::ManualClock>(); }
  test::ManualClock& clock() { return *clock_; }

  std::shared_ptr<test::ManualClock> clock_;  // none: the system clock
  std::optional<PgEnv> env_;
  TempDir dir_;
  std::optional<PgSchema> schema_;
  StoreLocation location_;
  std::optional<Store> store_;
};

std::string backend_name(const ::testing::TestParamInfo<StoreKind>& info);

#define TSD_BACKEND_SUITE(suite)                                                                       \
  INSTANTIATE_TEST_SUITE_P(Backends, suite, ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres), \
                           ::tessary::store::testing::backend_name)

}  // namespace tessary::store::testing
