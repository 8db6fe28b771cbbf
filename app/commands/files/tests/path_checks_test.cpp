/*
 * Runs tables of paths through check_local_path and check_file_path and compares either the
 * accepted text or the whole AppError. The first test fixes which strings count as absolute local
 * paths and what trimming leaves of them; the second fixes how the ending of the last name is
 * matched against a list of allowed extensions. Refusal messages are compared in full, so a change
 * of wording in the checks shows up here.
 */
#include "app/commands/files/path_checks.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace tessary::app::commands {
namespace {

TEST(PathChecks, AcceptsAbsolutePathsAndRefusesOthers) {
  const std::string local = "Escolha uma pasta deste computador (ou de uma unidade mapeada)";
  struct Case {
    std::string path;
    std::optional<std::string> accepted;
  };
  // Only outer white space goes, Unicode kinds included; inner `//` and `..` come back untouched.
  // The last row needs its explicit length of 8, or the literal would end at the NUL and read as
  // the valid /tmp/a.
  const std::vector<Case> cases = {
      {"  /home/ana/cofre.json \n", "/home/ana/cofre.json"},
      {"\u00a0/tmp/x\u3000", "/tmp/x"},
      {"/", "/"},
      {"//dados//a/../b", "//dados//a/../b"},
      {"cofre.json", std::nullopt},
      {"./cofre.json", std::nullopt},
      {"~/cofre.json", std::nullopt},
      {"file:///tmp/a.json", std::nullopt},
      {"C:\\Users\\a.json", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {std::string("/tmp/a\0b", 8), std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = check_local_path(c.path, "uma pasta");
    if (c.accepted) {
      ASSERT_TRUE(got) << c.path;
      EXPECT_EQ(*got, *c.accepted);
    } else {
      ASSERT_FALSE(got) << c.path;
      EXPECT_EQ(got.error(), AppError::make("INVALID_INPUT", local)) << c.path;
    }
  }
}

TEST(PathChecks, ExtensionOfTheLastNameWithoutRegardToCase) {
  const std::array<std::string_view, 2> both = {"json", "csv"};
  const std::string refusal = "Salve como arquivo .json ou .csv";
  const std::vector<std::pair<std::string, bool>> cases = {
      {"/x/a.json", true},       {"/x/export.CSV", true},  {"/x/cofre.Json", true}, {"/x/a.bak.json", true},
      {"/x/a.json/", true},      {"/x/a.csv/.", true},     {"/x/backup", false},    {"/x/.json", false},
      {"/x/a.", false},          {"/x/a.json.bak", false}, {"/x/a.json/..", false}, {"/", false},
      {"/x.json/dentro", false},
  };
  for (const auto& [path, ok] : cases) {
    const auto got = check_file_path(path, both);
    EXPECT_EQ(got.has_value(), ok) << path;
    // Without `!got`, error() would be called on an accepted path after the check above has
    // already failed.
    if (!ok && !got) {
      EXPECT_EQ(got.error(), AppError::make("INVALID_INPUT", refusal)) << path;
    }
  }
  const std::array<std::string_view, 1> db = {"db"};
  EXPECT_EQ(check_file_path("/x/a.txt", db).error().message, "Salve como arquivo .db");
  // An empty list of extensions accepts a name that has none.
  EXPECT_EQ(check_file_path("/x/semextensao", {}).value(), "/x/semextensao");
  EXPECT_EQ(check_file_path("rel.json", both).error().message,
            "Escolha um arquivo deste computador (ou de uma unidade mapeada)");
}

}  // namespace
}  // namespace tessary::app::commands
