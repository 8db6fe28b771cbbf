// The record of named temporaries: what a sweep removes, what it leaves
// alone, and a save that cannot record its temporary writes nothing.
#include "store/temporary_record.h"

#include <errno.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/atomic_file.h"
#include "tests/support/folder_names.h"
#include "tests/support/temp_dir.h"

namespace tessary::store {
namespace {

using test::names_in;

namespace fs = std::filesystem;
using Paths = std::vector<fs::path>;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

int no_unnamed_files(const char*) {
  errno = EOPNOTSUPP;
  return -1;
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

struct RecordWorld {
  tessary::test::TempDir data;
  tessary::test::TempDir out;
  fs::path file = data.path() / "pending-temporaries";
  TemporaryRecord record{file};
};

TEST(TemporaryRecord, ASweepRemovesOnlyTheProgramsLeftoversAndKeepsWhatIsInUse) {
  RecordWorld w;
  const auto leftover = w.out.path() / ".a.csv.0123456789abcdef.tmp";
  std::ofstream(leftover) << "segredo";
  // A name that reads "\n" inside: one entry, not two.
  const auto odd = w.out.path() / ".linha\nnova%0A.csv.0123456789abcdef.tmp";
  std::ofstream(odd) << "segredo";
  // Under recorded names, but not the program's kind of file: left alone.
  const auto user_file = w.out.path() / "guardado.txt";
  std::ofstream(user_file) << "do usuário";
  const auto link = w.out.path() / ".b.csv.0123456789abcdef.tmp";
  fs::create_symlink(user_file, link);
  const auto folder = w.out.path() / ".c.csv.0123456789abcdef.tmp";
  fs::create_directory(folder);
  // Its folder is there and the file is not: nothing left to remove.
  const auto gone_file = w.out.path() / ".d.csv.0123456789abcdef.tmp";

  for (const auto& path : {leftover, odd, user_file, link, folder, gone_file}) ASSERT_FALSE(w.record.enter(path));
  ASSERT_EQ(w.record.entries(), (Paths{leftover, odd, user_file, link, folder, gone_file}));
  // What this process is still writing survives a sweep.
  w.record.sweep();
  EXPECT_EQ(w.record.entries().size(), 6u);

  // A new process (a start) knows none of them as its own.
  TemporaryRecord started(w.file);
  started.sweep();
  EXPECT_TRUE(started.entries().empty());
  EXPECT_EQ(read_text(w.file), "");
  EXPECT_EQ(names_in(w.out.path()),
            (std::set<std::string>{"guardado.txt", link.filename().string(), folder.filename().string()}));
  EXPECT_EQ(read_text(user_file), "do usuário");
  EXPECT_TRUE(fs::is_directory(folder));
}

// A leftover on a drive that is not mounted at the next start is kept in
// the record, and removed at the first sweep that finds its folder again.
TEST(TemporaryRecord, ALeftoverWhoseFolderIsMissingStaysUntilTheFolderIsBack) {
  RecordWorld w;
  const auto drive = w.out.path() / "pendrive" / "exportados";
  fs::create_directories(drive);
  const auto on_drive = drive / ".cofre.csv.0123456789abcdef.tmp";
  std::ofstream(on_drive) << "segredo";
  // A folder whose place now holds a file: no folder to look in either.
  const auto blocked = w.out.path() / "ocupado" / ".e.csv.0123456789abcdef.tmp";
  fs::create_directories(blocked.parent_path());
  for (const auto& path : {on_drive, blocked}) ASSERT_FALSE(w.record.enter(path));
  fs::remove_all(blocked.parent_path());
  std::ofstream(blocked.parent_path()) << "arquivo";
  // Unmounted: the drive's folder is gone with the file in it.
  fs::rename(w.out.path() / "pendrive", w.out.path() / "desmontado");

  for (int start = 0; start < 2; ++start) {
    TemporaryRecord started(w.file);
    started.sweep();
    EXPECT_EQ(started.entries(), (Paths{on_drive, blocked})) << "start " << start;
  }

  fs::rename(w.out.path() / "desmontado", w.out.path() / "pendrive");
  TemporaryRecord mounted(w.file);
  mounted.sweep();
  EXPECT_FALSE(fs::exists(on_drive));
  EXPECT_EQ(mounted.entries(), Paths{blocked});
}

// The drive of the next test, unmounted between the sweep's look at the
// file and its removal (the unlink then finds no file).
fs::path unmounting_drive;
int unmount_then_unlink(const char* path) {
  fs::rename(unmounting_drive, unmounting_drive.string() + "-desmontado");
  return ::unlink(path);
}
// The file removed by another hand in the same moment, its folder still there.
int removed_elsewhere_then_unlink(const char* path) {
  fs::remove(path);
  return ::unlink(path);
}

TEST(TemporaryRecord, ALeftoverThatVanishesAsItIsRemovedStaysUnlessItsFolderShowsItGone) {
  RecordWorld w;
  unmounting_drive = w.out.path() / "pendrive";
  fs::create_directory(unmounting_drive);
  const auto on_drive = unmounting_drive / ".cofre.csv.0123456789abcdef.tmp";
  std::ofstream(on_drive) << "segredo";
  ASSERT_FALSE(w.record.enter(on_drive));
  {
    TemporaryRecord started(w.file, unmount_then_unlink);
    started.sweep();
    EXPECT_EQ(started.entries(), Paths{on_drive});
  }
  fs::rename(unmounting_drive.string() + "-desmontado", unmounting_drive);
  TemporaryRecord mounted(w.file);
  mounted.sweep();
  EXPECT_FALSE(fs::exists(on_drive));
  EXPECT_TRUE(mounted.entries().empty());

  const auto here = w.out.path() / ".aqui.csv.0123456789abcdef.tmp";
  std::ofstream(here) << "segredo";
  ASSERT_FALSE(mounted.enter(here));
  TemporaryRecord raced(w.file, removed_elsewhere_then_unlink);
  raced.sweep();
  EXPECT_FALSE(fs::exists(here));
  EXPECT_TRUE(raced.entries().empty());
}

TEST(TemporaryRecord, EnteringSweepsAndLeavingDropsOneEntry) {
  RecordWorld w;
  const auto stale = w.out.path() / ".velho.csv.00000000000000aa.tmp";
  std::ofstream(stale) << "segredo de ontem";
  {
    TemporaryRecord killed(w.file);
    ASSERT_FALSE(killed.enter(stale));
  }
  const auto fresh = w.out.path() / ".novo.csv.00000000000000bb.tmp";
  ASSERT_FALSE(w.record.enter(fresh));
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_EQ(w.record.entries(), Paths{fresh});
  w.record.leave(fresh);
  EXPECT_TRUE(w.record.entries().empty());
}

// A killed save's plaintext goes at the next save to any other name, named
// or not, without waiting for a save of the same target.
TEST(TemporaryRecord, TheNextSaveAnywhereRemovesARecordedLeftover) {
  for (const bool next_named : {true, false}) {
    RecordWorld w;
    const auto stale = w.out.path() / ".tessary-exportacao-2026-01-01.csv.00000000000000cc.tmp";
    std::ofstream(stale) << "segredo";
    {
      TemporaryRecord killed(w.file);
      ASSERT_FALSE(killed.enter(stale));
    }
    const UnseenWriteSeam seam = next_named ? UnseenWriteSeam{.open_unnamed = no_unnamed_files} : UnseenWriteSeam{};
    fs::create_directory(w.out.path() / "outra");
    const auto target = w.out.path() / "outra" / "tessary-exportacao-2026-01-02.csv";
    ASSERT_FALSE(replace_file_unseen(target, bytes_of("novo"), &w.record, seam));
    EXPECT_EQ(read_text(target), "novo");
    EXPECT_EQ(names_in(w.out.path()), std::set<std::string>{"outra"}) << next_named;
    EXPECT_TRUE(w.record.entries().empty()) << next_named;
  }
}

TEST(TemporaryRecord, ASaveThatCannotRecordItsTemporaryWritesNothing) {
  RecordWorld w;
  // The record's folder is a file: the record cannot be written.
  std::ofstream(w.data.path() / "bloqueio") << "";
  TemporaryRecord blocked(w.data.path() / "bloqueio" / "pending-temporaries");
  const auto target = w.out.path() / "a.csv";
  EXPECT_TRUE(replace_file_unseen(target, bytes_of("segredo"), &blocked, {.open_unnamed = no_unnamed_files}));
  EXPECT_TRUE(names_in(w.out.path()).empty());
  // The unnamed form needs no record while the target is new.
  ASSERT_FALSE(replace_file_unseen(target, bytes_of("segredo"), &blocked));
  EXPECT_EQ(names_in(w.out.path()), std::set<std::string>{"a.csv"});
}

}  // namespace
}  // namespace tessary::store
