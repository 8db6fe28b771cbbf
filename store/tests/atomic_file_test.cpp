// Replacing a file the user saves: a process killed at any point of the
// write leaves the old target or the whole new one, and nothing else.
#include "store/atomic_file.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/temporary_record.h"
#include "tests/support/folder_names.h"
#include "tests/support/temp_dir.h"

namespace tessary::store {
namespace {

using test::names_in;

using Bytes = std::vector<std::uint8_t>;

// Repeatable bytes that differ from one 4 KiB block to the next. i * 31 alone repeats every 256
// bytes, so a block written twice or in the wrong place would look right; i >> 12 adds one per
// block. With seed 7, byte 0 is 7, byte 1 is 38 and byte 4096 is 8.
Bytes pattern(std::size_t size, std::uint8_t seed) {
  Bytes out(size);
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(seed + i * 31 + (i >> 12));
  return out;
}

// A file that cannot be opened reads as empty, so comparing with a non-empty pattern also proves
// the file is there.
Bytes read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Where the child stops: the `count`-th time it reaches `step`, it tells the
// parent through the pipe and waits to be killed. Set in the child only.
struct StopPoint {
  UnseenWriteStep step;
  int count;
};
// stop_here receives nothing but the step, so the stop point and the pipe's descriptor reach it
// through these globals.
StopPoint g_stop{UnseenWriteStep::opened, 0};
int g_report_fd = -1;

void stop_here(UnseenWriteStep step) {
  // The count falls only when the step matches. With {wrote_part, 4} the first three parts leave
  // 3, 2 and 1 and the write goes on; the fourth reaches 0 and stops.
  if (step != g_stop.step || --g_stop.count != 0) return;
  const char c = 's';
  // If the report fails, the child exits without a byte; the parent's read then meets the end of
  // the pipe and its assertion fails instead of hanging.
  if (::write(g_report_fd, &c, 1) != 1) ::_exit(2);
  // pause returns after a handled signal, so the loop holds the child at this step until SIGKILL.
  for (;;) ::pause();
}

int g_refusal = 0;
// Stands in for a refused open: it returns -1 with errno taken from g_refusal at the moment of the
// call, so a test sets g_refusal before each save.
int refuse_unnamed(const char*) {
  errno = g_refusal;
  return -1;
}

// Forks a child that writes `bytes` over `target` and kills it: when it
// reaches `stop`, or else after `delay`. With `named`, the child's file
// system has no unnamed files. Returns once the child is reaped.
void kill_during_write(const std::filesystem::path& target, const Bytes& bytes, std::optional<StopPoint> stop,
                       std::chrono::microseconds delay, bool named = false, TemporaryRecord* record = nullptr) {
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  // From here the child has its own copy of memory: the globals it sets, and changes it makes to
  // `record` in memory, never reach the parent. Only files and the pipe do.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(report[0]);
    g_report_fd = report[1];
    UnseenWriteSeam seam;
    if (named) {
      g_refusal = EOPNOTSUPP;
      seam.open_unnamed = refuse_unnamed;
    }
    if (stop) {
      g_stop = *stop;
      seam.after_step = stop_here;
    }
    const bool failed = replace_file_unseen(target, bytes, record, seam).has_value();
    const char c = 'd';
    // A save that runs to its end reports 'd', which tells the parent that the stop point was
    // never reached. _exit skips the exit handlers and the buffered output inherited from the test
    // process.
    const bool told = ::write(report[1], &c, 1) == 1;
    ::_exit(failed || !told ? 1 : 0);
  }
  ::close(report[1]);
  // With a stop point the read blocks until the child has reached it, so the kill does not depend
  // on timing. Without one the pipe is not read, and the child may already have finished when the
  // kill comes.
  if (stop) {
    char c = 0;
    ASSERT_EQ(::read(report[0], &c, 1), 1);
    EXPECT_EQ(c, 's') << "the write ended before the stop point";
  } else {
    ::usleep(static_cast<useconds_t>(delay.count()));
  }
  ::kill(child, SIGKILL);
  int status = 0;
  // Waiting for the child's end matters: until then it could still change the folder that the
  // caller is about to inspect. The status is not checked, since a finished child is a valid
  // outcome of a timed kill.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(report[0]);
}

// Accepts either outcome, old or new, but no third one. Without an old file an empty folder also
// passes; otherwise the target must be the folder's only name, which catches a leftover hidden
// file too.
void expect_old_or_new(const std::filesystem::path& dir, const std::optional<Bytes>& old, const Bytes& fresh,
                       const std::string& trial) {
  const auto names = names_in(dir);
  if (!old && names.empty()) return;
  ASSERT_EQ(names, std::set<std::string>{"alvo.csv"}) << trial;
  const Bytes now = read_all(dir / "alvo.csv");
  EXPECT_TRUE(now == fresh || (old && now == *old)) << trial << ": a part of a file is at the target";
}

TEST(UnseenWrite, AKillAtAnyStepLeavesTheOldTargetOrTheWholeNewOne) {
  // 8 MiB, which the trials below expect to be reported as eight parts of 1 MiB. A change of this
  // size must move the counts 4 and 8 with it: a count that is never reached makes the child
  // report 'd' and the trial fail.
  const Bytes fresh = pattern(8u << 20, 7);
  const Bytes old = pattern(3000, 99);
  struct Trial {
    const char* name;
    StopPoint stop;
    // Whether the new file must already be at the target when the child stops.
    bool placed;
  };
  const Trial trials[] = {
      {"opened", {UnseenWriteStep::opened, 1}, false},
      {"first MiB written", {UnseenWriteStep::wrote_part, 1}, false},
      {"half written", {UnseenWriteStep::wrote_part, 4}, false},
      {"all written", {UnseenWriteStep::wrote_part, 8}, false},
      {"flushed", {UnseenWriteStep::synced, 1}, false},
      {"placed", {UnseenWriteStep::placed, 1}, true},
  };
  for (const bool existing : {false, true}) {
    for (const auto& t : trials) {
      tessary::test::TempDir dir;
      const auto target = dir.path() / "alvo.csv";
      if (existing) std::ofstream(target, std::ios::binary).write(reinterpret_cast<const char*>(old.data()), 3000);
      kill_during_write(target, fresh, t.stop, {});
      const std::string trial = std::string(t.name) + (existing ? " over an old file" : "");
      const std::optional<Bytes> before = existing ? std::optional(old) : std::nullopt;
      expect_old_or_new(dir.path(), before, fresh, trial);
      // The helper accepts old or new; the stop point is known here, so the exact outcome is
      // required. Before placing with no old file, the folder must be empty.
      if (t.placed) {
        EXPECT_EQ(read_all(target), fresh) << trial;
      } else if (existing) {
        EXPECT_EQ(read_all(target), old) << trial;
      } else {
        EXPECT_TRUE(names_in(dir.path()).empty()) << trial;
      }
    }
  }
}

TEST(UnseenWrite, KillsSpreadOverALargeWriteLeaveNoOtherFile) {
  const Bytes fresh = pattern(32u << 20, 3);
  const Bytes old = pattern(5000, 42);
  tessary::test::TempDir probe;
  // One undisturbed save is timed first, so the kills scale with the speed of the machine and
  // disk.
  const auto started = std::chrono::steady_clock::now();
  ASSERT_FALSE(replace_file_unseen(probe.path() / "alvo.csv", fresh));
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
  constexpr int kTrials = 12;
  for (int i = 0; i < kTrials; ++i) {
    tessary::test::TempDir dir;
    const auto target = dir.path() / "alvo.csv";
    if (i % 2 == 1) std::ofstream(target, std::ios::binary).write(reinterpret_cast<const char*>(old.data()), 5000);
    // Kills fall at 0/12 to 11/12 of the measured time: if a save takes 120 ms, trial 3 is killed
    // after 30 ms and trial 11 after 110 ms. Speed varies between runs, so only old or new can be
    // asked for. Odd trials start with an old file.
    kill_during_write(target, fresh, std::nullopt, whole * i / kTrials);
    const std::optional<Bytes> before = i % 2 == 1 ? std::optional(old) : std::nullopt;
    expect_old_or_new(dir.path(), before, fresh, "kill " + std::to_string(i));
  }
}

TEST(UnseenWrite, FileSystemsWithoutUnnamedFilesTakeTheNamedForm) {
  const Bytes fresh = pattern(70000, 5);
  // Each of these refusals must lead to the named form, not to an error.
  for (const int refusal : {EOPNOTSUPP, EISDIR, EINVAL}) {
    tessary::test::TempDir dir;
    const auto target = dir.path() / "alvo.csv";
    std::ofstream(target) << "antigo";
    ::chmod(target.c_str(), 0644);
    g_refusal = refusal;
    ASSERT_FALSE(replace_file_unseen(target, fresh, UnseenWriteSeam{.open_unnamed = refuse_unnamed}));
    EXPECT_EQ(read_all(target), fresh);
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"alvo.csv"});
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // The old file had 0644, so 0600 shows that the mode comes from the new file and is not
    // inherited.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A failed rename removes the named temporary file.
    const auto folder_target = dir.path() / "pasta.csv";
    // A regular file cannot be renamed over a folder, so the save fails at its last step, after
    // the temporary has been written.
    std::filesystem::create_directory(folder_target);
    EXPECT_TRUE(replace_file_unseen(folder_target, fresh, UnseenWriteSeam{.open_unnamed = refuse_unnamed}));
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"alvo.csv", "pasta.csv"}));
  }
  // Any other refusal is the caller's error, and nothing is written.
  tessary::test::TempDir dir;
  g_refusal = EACCES;
  const auto denied =
      replace_file_unseen(dir.path() / "alvo.csv", fresh, UnseenWriteSeam{.open_unnamed = refuse_unnamed});
  ASSERT_TRUE(denied);
  // Equality of error codes covers the category as well as the number, so the refusal must come
  // back as a generic errno.
  EXPECT_EQ(*denied, std::error_code(EACCES, std::generic_category()));
  EXPECT_TRUE(names_in(dir.path()).empty());
}

// Where the named form is the only one, a kill leaves the (partial)
// plaintext under a hidden name; the next save of the same target removes
// it, whichever form that save takes, and leaves every other name alone.
TEST(UnseenWrite, TheNextSaveOfTheTargetRemovesWhatAKilledNamedSaveLeft) {
  const Bytes fresh = pattern(3u << 20, 11);
  const Bytes old = pattern(4000, 17);
  const StopPoint stops[] = {
      {UnseenWriteStep::opened, 1}, {UnseenWriteStep::wrote_part, 2}, {UnseenWriteStep::synced, 1}};
  // Near misses of the pattern, another target's leftover, and files of the
  // user: none of them is the program's leftover for "alvo.csv".
  const std::set<std::string> others = {
      ".alvo.csv.tmp",
      ".alvo.csv.0123456789ABCDEF.tmp",
      ".alvo.csv.0123456789abcde.tmp",
      ".alvo.csv.0123456789abcdef0.tmp",
      ".alvo.csv.0123456789abcdeg.tmp",
      ".alvo.csv.0123456789abcdef.tmp~",
      ".alvo.csv.0123456789abcdef.TMP",
      ".alvo.csvx0123456789abcdef.tmp",
      "alvo.csv.0123456789abcdef.tmp",
      ".alvo.cs.0123456789abcdef.tmp",
      ".Alvo.csv.0123456789abcdef.tmp",
      ".outro.csv.0123456789abcdef.tmp",
      "guardado.txt",
  };
  for (const bool existing : {false, true}) {
    for (const auto& stop : stops) {
      for (const bool next_named : {true, false}) {
        const std::string trial = "stop " + std::to_string(static_cast<int>(stop.step)) +
                                  (existing ? " over an old file" : "") + (next_named ? ", named again" : ", unnamed");
        tessary::test::TempDir dir;
        const auto target = dir.path() / "alvo.csv";
        if (existing) std::ofstream(target, std::ios::binary).write(reinterpret_cast<const char*>(old.data()), 4000);
        kill_during_write(target, fresh, stop, {}, true);
        // Listed before the decoys are created, so the single name left besides the target can
        // only come from the killed save.
        std::set<std::string> left = names_in(dir.path());
        left.erase("alvo.csv");
        ASSERT_EQ(left.size(), 1u) << trial << ": the killed save left no hidden file";
        ASSERT_TRUE(left.begin()->starts_with(".alvo.csv.")) << trial << ": " << *left.begin();

        for (const auto& name : others) std::ofstream(dir.path() / name) << name;
        // A link and a folder of the exact pattern are not the program's files either.
        const std::string link = ".alvo.csv.fedcba9876543210.tmp";
        // This name and the link's have the exact form of a leftover, sixteen lowercase hex
        // digits, so only their file type can keep them from removal.
        const std::string folder = ".alvo.csv.00000000000000ff.tmp";
        std::filesystem::create_symlink(dir.path() / "guardado.txt", dir.path() / link);
        std::filesystem::create_directory(dir.path() / folder);
        // One more leftover of the exact pattern, as an earlier kill would leave it.
        std::ofstream(dir.path() / ".alvo.csv.aaaaaaaaaaaaaaaa.tmp") << "segredo";

        // The child set its own copy only; the parent needs the value for its named save.
        g_refusal = EOPNOTSUPP;
        const UnseenWriteSeam seam = next_named ? UnseenWriteSeam{.open_unnamed = refuse_unnamed} : UnseenWriteSeam{};
        ASSERT_FALSE(replace_file_unseen(target, fresh, seam)) << trial;
        EXPECT_EQ(read_all(target), fresh) << trial;
        // The killed save's file and the "aaaaaaaaaaaaaaaa" one are absent from the expected
        // names, so both must have been removed.
        std::set<std::string> expected = others;
        expected.insert({"alvo.csv", link, folder});
        EXPECT_EQ(names_in(dir.path()), expected) << trial;
        // The link points at this file, so its unchanged content shows that nothing was written
        // through the link.
        EXPECT_EQ(read_all(dir.path() / "guardado.txt"),
                  Bytes({'g', 'u', 'a', 'r', 'd', 'a', 'd', 'o', '.', 't', 'x', 't'}))
            << trial;
      }
    }
  }
}

// With a record, whatever a kill leaves under a hidden name is listed in it,
// and a start (the record's sweep, with no save) removes it and empties it.
TEST(UnseenWrite, AStartAfterAKillAtAnyStepLeavesNothingAndAnEmptyRecord) {
  const Bytes fresh = pattern(3u << 20, 13);
  const Bytes old = pattern(4000, 21);
  struct Trial {
    const char* name;
    StopPoint stop;
    // The one unnamed trial needs an old file: a link cannot replace an existing name, so the new
    // file first gets a hidden name beside the target, and a kill there leaves it.
    bool named;
    bool existing;
  };
  const Trial trials[] = {
      {"named, opened", {UnseenWriteStep::opened, 1}, true, false},
      {"named, part written", {UnseenWriteStep::wrote_part, 2}, true, false},
      {"named, flushed", {UnseenWriteStep::synced, 1}, true, true},
      {"named, all written over an old file", {UnseenWriteStep::wrote_part, 3}, true, true},
      {"unnamed, linked beside an old file", {UnseenWriteStep::linked, 1}, false, true},
  };
  for (const auto& t : trials) {
    // The record lives in a separate folder, so the listing of `out` holds only the target and the
    // leftover.
    tessary::test::TempDir data;
    tessary::test::TempDir out;
    const auto target = out.path() / "alvo.csv";
    if (t.existing) std::ofstream(target, std::ios::binary).write(reinterpret_cast<const char*>(old.data()), 4000);
    const auto record_file = data.path() / "pending-temporaries";
    {
      TemporaryRecord record(record_file);
      kill_during_write(target, fresh, t.stop, {}, t.named, &record);
    }
    std::set<std::string> left = names_in(out.path());
    left.erase("alvo.csv");
    ASSERT_EQ(left.size(), 1u) << t.name << ": the killed save left no hidden file";
    const TemporaryRecord at_start(record_file);
    // The record stores absolute, normalised paths, so this comparison relies on the temporary
    // folder's path having that form.
    ASSERT_EQ(at_start.entries(), std::vector<std::filesystem::path>{out.path() / *left.begin()}) << t.name;

    // A new object has no live entries, as in a newly started process, so the sweep treats the
    // recorded path as a leftover and unlinks it.
    TemporaryRecord started(record_file);
    started.sweep();
    const auto expected = t.existing ? std::set<std::string>{"alvo.csv"} : std::set<std::string>{};
    EXPECT_EQ(names_in(out.path()), expected) << t.name;
    if (t.existing) {
      EXPECT_EQ(read_all(target), old) << t.name;
    }
    EXPECT_TRUE(started.entries().empty()) << t.name;
    // With no entries left the sweep rewrites the record as zero bytes; the file itself is not
    // deleted.
    EXPECT_TRUE(read_all(record_file).empty()) << t.name;
  }
}

TEST(UnseenWrite, TheNewFileIsPrivateAndReplacesTheOldOne) {
  tessary::test::TempDir dir;
  const auto target = dir.path() / "alvo.csv";
  // These 28 bytes are longer than the 10 that replace them, so overwriting in place without
  // truncating would leave a visible tail.
  std::ofstream(target) << "conteudo antigo e mais longo";
  ::chmod(target.c_str(), 0644);
  // With the mask cleared, 0600 can come only from the mode the save asks for. The result is kept
  // and the mask restored before the assertion, which could otherwise leave the test with the mask
  // still cleared.
  const mode_t before = ::umask(0);
  const auto failed = replace_file_unseen(target, pattern(10, 1));
  ::umask(before);
  ASSERT_FALSE(failed);
  EXPECT_EQ(read_all(target), pattern(10, 1));
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"alvo.csv"});

  // A missing folder is not made.
  EXPECT_TRUE(replace_file_unseen(dir.path() / "falta" / "a.csv", pattern(10, 1)));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "falta"));
}

}  // namespace
}  // namespace tessary::store
