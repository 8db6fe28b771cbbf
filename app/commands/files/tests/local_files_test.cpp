/*
 * Runs write_file_replacing against real folders and checks save_failure_text from a table. A
 * failed save must answer "IO" with the exact cause in Portuguese, and must leave neither a
 * partial file nor a new folder. The writes pass no temporary record.
 */
#include "app/commands/files/local_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
  const auto failed = write_file_replacing(target, "segredo", nullptr);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, "IO");
  EXPECT_EQ(failed.error().message, "o caminho é uma pasta, não um arquivo");
  std::vector<std::string> left;
  // directory_iterator also returns hidden names, so a leftover temporary file would show up here.
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"cofre.json"});
  EXPECT_TRUE(std::filesystem::is_empty(target));

  // The parent folder is checked before anything is written, and it is not created.
  const auto missing = write_file_replacing(dir.path() / "falta" / "a.json", "x", nullptr);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, "IO");
  EXPECT_EQ(missing.error().message, "o arquivo ou a pasta não existe");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "falta"));

  const auto existing = dir.path() / "velho.csv";
  // The old content is longer than "novo" on purpose: writing over it in place without truncating
  // would leave its tail behind.
  std::ofstream(existing) << "conteudo antigo e mais longo";
  ASSERT_TRUE(write_file_replacing(existing, "novo", nullptr));
  std::ifstream in(existing);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "novo");
}

TEST(SaveFailureText, TheCauseIsTheTrueOneAndStaysLowerCase) {
  struct Case {
    int err;
    bool special_place;
    const char* text;
  };
  // The first five rows are decided by the function's own switch and the next six by
  // store::errno_text. In the last four the special place wins before the errno is looked at:
  // EACCES gives the permission text in an ordinary folder but not there.
  const Case cases[] = {
      {ENOENT, false, "este local não aceita arquivos"},
      {EOPNOTSUPP, false, "este local não aceita arquivos"},
      {EINVAL, false, "este local não aceita arquivos"},
      {EACCES, false, "sem permissão para gravar nesta pasta"},
      {EPERM, false, "sem permissão para gravar nesta pasta"},
      {EROFS, false, "o disco só permite leitura"},
      {ENOSPC, false, "não há espaço livre no disco"},
      {EDQUOT, false, "não há espaço livre no disco"},
      {EISDIR, false, "o caminho é uma pasta, não um arquivo"},
      {ENAMETOOLONG, false, "o nome do arquivo é longo demais"},
      {EIO, false, "erro de leitura ou gravação no disco"},
      // The kernel's folders refuse in any of these ways.
      {ENOENT, true, "este local não aceita arquivos"},
      {EACCES, true, "este local não aceita arquivos"},
      {EPERM, true, "este local não aceita arquivos"},
      {EOPNOTSUPP, true, "este local não aceita arquivos"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(save_failure_text(c.err, c.special_place), c.text) << c.err << (c.special_place ? " special" : "");
  }
}

TEST(WriteFileReplacing, APlaceThatCannotTakeAFileIsNotCalledMissing) {
  struct Case {
    std::filesystem::path path;
    const char* text;
  };
  tessary::test::TempDir dir;
  // The first three parents are real folders, so they pass the folder check and the write itself
  // fails; the file system they are on then decides the text. The last two stop at the folder
  // check.
  const Case cases[] = {
      {"/proc/saida.csv", "este local não aceita arquivos"},
      {"/proc/self/saida.csv", "este local não aceita arquivos"},
      {"/sys/saida.csv", "este local não aceita arquivos"},
      {dir.path() / "falta" / "saida.csv", "o arquivo ou a pasta não existe"},
      {dir.path() / "arquivo.txt" / "saida.csv", "uma parte do caminho não é uma pasta"},
  };
  // Must exist before the loop: without this file the last case would be a missing folder, not a
  // file in the way.
  std::ofstream(dir.path() / "arquivo.txt") << "x";
  for (const auto& c : cases) {
    const auto failed = write_file_replacing(c.path, "segredo", nullptr);
    ASSERT_FALSE(failed) << c.path;
    EXPECT_EQ(failed.error().code, "IO") << c.path;
    EXPECT_EQ(failed.error().message, c.text) << c.path;
  }
}

TEST(WriteFileReplacing, AFolderWithoutWritePermissionSaysSo) {
  tessary::test::TempDir dir;
  const auto folder = dir.path() / "somente-leitura";
  // Mode 0500 lets the folder be found and entered but not written, so the refusal comes from
  // creating the file.
  std::filesystem::create_directory(folder);
  ::chmod(folder.c_str(), 0500);
  // Root passes this check in spite of the mode, and the save would then succeed.
  if (::access(folder.c_str(), W_OK) == 0) {
    ::chmod(folder.c_str(), 0700);
    GTEST_SKIP() << "this user writes into any folder (root)";
  }
  // The mode is put back before the first assertion, because a failed ASSERT leaves the test at
  // once and the folder would stay read-only.
  const auto failed = write_file_replacing(folder / "saida.csv", "segredo", nullptr);
  ::chmod(folder.c_str(), 0700);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "sem permissão para gravar nesta pasta");
}

}  // namespace
}  // namespace tessary::app::commands
