#include "app/commands/files/local_files.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace tessary::app::commands {
namespace {

TEST(WriteFileReplacing, AFailedWriteLeavesNoFileBehind) {
  tessary::test::TempDir dir;
  // A folder in the target's place: the rename fails after the bytes were written.
  const auto target = dir.path() / "cofre.json";
  std::filesystem::create_directory(target);
  const auto failed = write_file_replacing(target, "segredo");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, "IO");
  EXPECT_EQ(failed.error().message, "o caminho é uma pasta, não um arquivo");
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"cofre.json"});
  EXPECT_TRUE(std::filesystem::is_empty(target));

  const auto missing = write_file_replacing(dir.path() / "falta" / "a.json", "x");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, "IO");
  EXPECT_EQ(missing.error().message, "o arquivo ou a pasta não existe");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "falta"));

  const auto existing = dir.path() / "velho.csv";
  std::ofstream(existing) << "conteudo antigo e mais longo";
  ASSERT_TRUE(write_file_replacing(existing, "novo"));
  std::ifstream in(existing);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "novo");
}

}  // namespace
}  // namespace tessary::app::commands
