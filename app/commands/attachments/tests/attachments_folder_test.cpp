// The attachments folder moves every blob of every profile, and the old
// files go only once config.json names the new folder.

#include "app/commands/attachments/attachments_folder.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/tests/support/vault_test_world.h"
#include "store/records.h"
#include "store/store.h"

namespace tessary::app::attachments_folder_test {
namespace {

namespace fs = std::filesystem;
using commands::testing::rejected_with;
using commands::testing::VaultWorld;

const std::vector<std::uint8_t> kLocalBytes{7, 7, 7};
const std::vector<std::uint8_t> kCachedBytes{9, 9};

// One local blob (kept as a file while a folder is set) and one cached blob
// (always in its row), of two profiles.
struct FolderWorld : VaultWorld {
  FolderWorld() {
    // p2 is a copy of the p1 profile that VaultWorld has to provide, under its own id and creation
    // date. With a blob in each, a move that stopped after one profile would fail the checks.
    auto other = store->get_profile("p1").value().value();
    other.id = "p2";
    other.created_at = "2025-06-01T00:00:00.000Z";
    EXPECT_TRUE(store->save_profile(other));
    EXPECT_TRUE(store->put_attachment_blob(blob("p1", "loc1", "local"), kLocalBytes));
    EXPECT_TRUE(store->put_attachment_blob(blob("p2", "loc2", "local"), kLocalBytes));
    EXPECT_TRUE(store->put_attachment_blob(blob("p1", "cach1", "cached"), kCachedBytes));
    old_dir = w.dir.path() / "antiga";
    new_dir = w.dir.path() / "nova";
    // Both folders must exist before a test sets them, because a missing path is refused, as the
    // "falta" case below shows.
    fs::create_directories(old_dir);
    fs::create_directories(new_dir);
  }
  static store::AttachmentBlob blob(const std::string& profile, const std::string& id, const std::string& state) {
    return store::AttachmentBlob{profile, "c1", id, id + ".bin", "2.k|k|k", 3, state, std::nullopt, "x"};
  }
  commands::CommandAnswer set(const std::optional<std::string>& path) {
    nlohmann::json args = nlohmann::json::object();
    // A missing path goes out as an explicit JSON null under "path"; the key itself is still sent.
    args["path"] = path ? nlohmann::json(*path) : nlohmann::json(nullptr);
    return call(&commands::attachments_folder_set, "attachments_folder_set", args);
  }
  static fs::path file(const fs::path& folder, const std::string& profile, const std::string& id) {
    return folder / profile / (id + ".tsa");
  }
  // Both local blobs live as files under `folder` and read back whole.
  void expect_files_under(const fs::path& folder) const {
    EXPECT_TRUE(fs::exists(file(folder, "p1", "loc1"))) << folder;
    EXPECT_TRUE(fs::exists(file(folder, "p2", "loc2"))) << folder;
    EXPECT_FALSE(fs::exists(file(folder, "p1", "cach1")));
    EXPECT_EQ(store->attachments_folder(), std::optional<fs::path>(folder));
    expect_readable();
  }
  void expect_readable() const {
    // These reads go through the store, so the same check holds whether the bytes sit in a file or
    // in a row.
    EXPECT_EQ(store->get_attachment_blob("p1", "loc1").value().value().second, kLocalBytes);
    EXPECT_EQ(store->get_attachment_blob("p2", "loc2").value().value().second, kLocalBytes);
    EXPECT_EQ(store->get_attachment_blob("p1", "cach1").value().value().second, kCachedBytes);
  }
  // Loads the configuration again from disk, so it shows what was really saved and not what the
  // running state holds in memory.
  std::optional<std::string> saved_folder() const { return AppConfig::load(w.dir.path()).attachments_folder; }

  fs::path old_dir, new_dir;
};

TEST(AttachmentsFolder, MovesBetweenFoldersAndBackIntoTheRows) {
  FolderWorld v;
  ASSERT_TRUE(v.set(v.old_dir.string()));
  v.expect_files_under(v.old_dir);
  EXPECT_EQ(v.saved_folder(), v.old_dir.string());

  // Two spaces before the path and one after must be trimmed: the saved folder is compared below
  // with the bare path.
  ASSERT_TRUE(v.set("  " + v.new_dir.string() + " "));
  v.expect_files_under(v.new_dir);
  EXPECT_FALSE(fs::exists(FolderWorld::file(v.old_dir, "p1", "loc1")));
  EXPECT_FALSE(fs::exists(FolderWorld::file(v.old_dir, "p2", "loc2")));
  EXPECT_EQ(v.saved_folder(), v.new_dir.string());

  // The same folder again rewrites in place and deletes nothing.
  ASSERT_TRUE(v.set(v.new_dir.string()));
  v.expect_files_under(v.new_dir);

  // A path of blanks means the same as null: no folder. The second pass runs when the folder is
  // already cleared, so clearing twice has to succeed as well.
  for (const auto& clear : std::vector<std::optional<std::string>>{"   ", std::nullopt}) {
    ASSERT_TRUE(v.set(clear));
    EXPECT_FALSE(fs::exists(FolderWorld::file(v.new_dir, "p1", "loc1")));
    EXPECT_FALSE(v.store->attachments_folder());
    EXPECT_FALSE(v.saved_folder());
    v.expect_readable();
  }
  // Works the same with the vault locked; no test file is left behind.
  v.w.state.lock();
  ASSERT_TRUE(v.set(v.old_dir.string()));
  v.expect_files_under(v.old_dir);
  // The iterator lists only the top level of the folder, not the profile sub-folders that hold the
  // blobs.
  for (const auto& entry : fs::directory_iterator(v.old_dir)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".tessary-teste-"));
  }
}

TEST(AttachmentsFolder, RefusesFoldersItCannotUse) {
  struct Case {
    std::string path;
    const char* code;
    const char* message;
  };
  FolderWorld probe;
  const std::string local =
      "Escolha uma pasta deste computador. Para um compartilhamento de rede, monte-o numa pasta do sistema (por "
      "exemplo, /mnt/rede) e escolha essa pasta";
  std::ofstream(probe.w.dir.path() / "arquivo") << "x";
  // Each case keeps a bare pointer to its message, so the string named local must outlive this
  // list. The relative path gets that message; the other three start at the root and get the
  // not-found one, including "arquivo", which exists but is a plain file.
  const std::vector<Case> cases = {
      {"relativa/pasta", "INVALID_INPUT", local.c_str()},
      {"//servidor/compartilhado", "INVALID_INPUT", "Pasta não encontrada. Confira se o compartilhamento está montado"},
      {(probe.w.dir.path() / "falta").string(), "INVALID_INPUT",
       "Pasta não encontrada. Confira se o compartilhamento está montado"},
      {(probe.w.dir.path() / "arquivo").string(), "INVALID_INPUT",
       "Pasta não encontrada. Confira se o compartilhamento está montado"},
  };
  for (const auto& c : cases) {
    auto error = rejected_with(probe.set(c.path));
    EXPECT_EQ(error.code, c.code) << c.path;
    EXPECT_EQ(error.message, c.message) << c.path;
    // The cases share one probe, so a refused path that still set the folder would also spoil the
    // cases after it.
    EXPECT_FALSE(probe.store->attachments_folder());
  }
  // Taking the store out of its slot leaves the state without one. A folder that is otherwise
  // valid must then fail with NO_STORAGE. This comes last because the probe has no store in its
  // state afterwards.
  probe.w.state.store_slot().take()->close();
  EXPECT_EQ(rejected_with(probe.set(probe.old_dir.string())).code, "NO_STORAGE");
}

// A failure at each step of a move from the old folder to the new one.
TEST(AttachmentsFolder, AFailureBeforeTheSaveLeavesTheOldFolderWholeAndInUse) {
  enum class Step { Copy, ConfigSave, Delete };
  // Copy and ConfigSave fail before the new folder is on record, so the old one must stay in use.
  // Delete fails after it, so the new folder must serve. Each step gets a fresh world, since the
  // failures damage the folders or the configuration.
  for (Step step : {Step::Copy, Step::ConfigSave, Step::Delete}) {
    SCOPED_TRACE(static_cast<int>(step));
    FolderWorld v;
    ASSERT_TRUE(v.set(v.old_dir.string()));
    std::vector<fs::path> refused;
    commands::OldFileRemover remover;
    switch (step) {
      case Step::Copy:
        // The second profile's sub-folder cannot be made in the new folder.
        std::ofstream(v.new_dir / "p2") << "x";
        break;
      case Step::ConfigSave:
        // A directory with something in it takes the place of config.json, so the save cannot put
        // its file there.
        fs::remove(v.w.dir.path() / "config.json");
        fs::create_directories(v.w.dir.path() / "config.json" / "ocupado");
        break;
      // This remover only notes the paths it is given and deletes nothing, which leaves the old
      // files in place as a failed delete would.
      case Step::Delete: remover = [&](const fs::path& path) { refused.push_back(path); }; break;
    }
    auto answer = commands::run_attachments_folder_set(v.w.state, v.new_dir.string(), remover);
    if (step == Step::Delete) {
      ASSERT_TRUE(answer) << answer.error().message;
      // A file that could not be deleted stays behind; the new folder serves.
      EXPECT_EQ(refused.size(), 3U);
      EXPECT_TRUE(fs::exists(FolderWorld::file(v.old_dir, "p1", "loc1")));
      v.expect_files_under(v.new_dir);
      EXPECT_EQ(v.saved_folder(), v.new_dir.string());
      continue;
    }
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().code, step == Step::Copy ? "STORE" : "IO");
    v.expect_files_under(v.old_dir);
    // Any copy made for p1 before the failure must be gone from the new folder.
    EXPECT_FALSE(fs::exists(FolderWorld::file(v.new_dir, "p1", "loc1")));
    EXPECT_EQ(v.w.state.config().current().attachments_folder, v.old_dir.string());
    // After ConfigSave, config.json is a directory and cannot show a saved folder, so only Copy
    // compares the value on disk.
    if (step == Step::Copy) {
      EXPECT_EQ(v.saved_folder(), v.old_dir.string());
    }
  }
}

}  // namespace
}  // namespace tessary::app::attachments_folder_test
