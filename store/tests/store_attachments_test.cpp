// Attachment blobs and the attachments folder, on both back ends.
#include <fstream>

#include "store/attachment_files.h"
#include "tests/support/store_fixture.h"

namespace tessary::store::testing {
namespace {

namespace fs = std::filesystem;

// Checks where attachment bytes end up, in the data column of their row or in a file under the
// attachments folder, by comparing the row, the file and what the store reads back. Each test
// starts with one saved cipher, "item", that owns the blobs, then puts, renames, relocates or
// deletes them. While a folder is set, a "local" blob that has bytes goes to a file and its row
// holds zero bytes. The folder is state of the store, so a put or a read depends on the last
// folder set or relocated to before it.
class StoreAttachments : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    // An ASSERT or a skip inside the base SetUp returns from that function alone, so without this
    // check the line below would use a fixture that is not ready.
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(store().save_cipher(make_cipher(kProfileId, "item")));
  }
  // The 5 is the size of bytes_, and it stays 5 even where a test puts other bytes. The time is
  // left empty because the store stamps it at the put.
  AttachmentBlob blob(const std::string& id, const std::string& state) const {
    return AttachmentBlob{kProfileId, "item", id, "2.nome|n|n", "2.chave|c|c", 5, state, std::nullopt, ""};
  }
  // Repeats the layout the store uses on disk, one folder for each profile and one file for each
  // attachment id. If that layout changes, this must change with it, or the checks that a file is
  // absent would pass for the wrong reason.
  fs::path file_of(const fs::path& folder, const std::string& id) const { return folder / kProfileId / (id + ".tsa"); }
  std::vector<std::uint8_t> bytes_{'a', 'b', 'c', 'd', 'e'};
};
TSD_BACKEND_SUITE(StoreAttachments);

// Reads the column directly, because get_attachment_blob returns the same bytes whether they came
// from the row or from the file. The row is found by attachment id alone, so a test must not reuse
// an id in two profiles.
std::int64_t stored_length(const Store& store, const std::string& id) {
  return count(store, "SELECT LENGTH(data) FROM attachment_blobs WHERE attachment_id = $1", {id});
}

TEST_P(StoreAttachments, LocalBlobGoesToTheFolderAndReadsBackFromIt) {
  fs::path folder = dir_.path() / "anexos";
  store().set_attachments_folder(folder);
  ASSERT_TRUE(store().put_attachment_blob(blob("a1", "local"), bytes_));
  EXPECT_TRUE(fs::exists(file_of(folder, "a1")));
  // The temporary name must be gone after a successful put, or a second copy of the bytes would
  // stay beside the real file.
  EXPECT_FALSE(fs::exists(folder / kProfileId / "a1.tmp"));
  EXPECT_EQ(stored_length(store(), "a1"), 0);
  auto got = store().get_attachment_blob(kProfileId, "a1").value();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->second, bytes_);
  EXPECT_EQ(got->first.file_name, "2.nome|n|n");
  // 24 characters is the length of a stamp such as 2025-03-07T09:05:03.007Z. The blob was given an
  // empty time, so the value can only come from the store.
  EXPECT_EQ(got->first.updated_at.size(), 24u);
}

TEST_P(StoreAttachments, WhereTheBytesLiveDependsOnStateFolderAndLength) {
  fs::path folder = dir_.path() / "anexos";
  store().set_attachments_folder(folder);
  // A local blob without bytes makes no file, even with a folder set.
  ASSERT_TRUE(store().put_attachment_blob(blob("empty", "local"), {}));
  EXPECT_FALSE(fs::exists(file_of(folder, "empty")));
  // Bytes that still wait for upload stay in the row, all five of them, although the folder is
  // set.
  ASSERT_TRUE(store().put_attachment_blob(blob("up", "pending_upload"), bytes_));
  EXPECT_FALSE(fs::exists(file_of(folder, "up")));
  EXPECT_EQ(stored_length(store(), "up"), 5);
  EXPECT_EQ(store().get_attachment_blob(kProfileId, "up").value()->second, bytes_);
  // With the folder cleared, the same "local" state that made a file before keeps its bytes in the
  // row.
  store().set_attachments_folder(std::nullopt);
  ASSERT_TRUE(store().put_attachment_blob(blob("nofolder", "local"), bytes_));
  EXPECT_EQ(stored_length(store(), "nofolder"), 5);
}

TEST_P(StoreAttachments, SecondPutReplacesTheRowAndMissingFileReadsEmpty) {
  ASSERT_TRUE(store().put_attachment_blob(blob("a1", "cached"), bytes_));
  AttachmentBlob second = blob("a1", "pending_delete");
  second.error = "motivo";
  std::vector<std::uint8_t> other{1};
  ASSERT_TRUE(store().put_attachment_blob(second, other));
  auto list = store().list_attachment_blobs(kProfileId, std::nullopt).value();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].sync_state, "pending_delete");
  EXPECT_EQ(list[0].error, std::optional<std::string>("motivo"));

  fs::path folder = dir_.path() / "anexos";
  store().set_attachments_folder(folder);
  ASSERT_TRUE(store().put_attachment_blob(blob("lost", "local"), bytes_));
  // The file is removed behind the store's back. The row is still there, so the read succeeds with
  // its fields and an empty byte list instead of an error.
  fs::remove(file_of(folder, "lost"));
  auto got = store().get_attachment_blob(kProfileId, "lost").value();
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->second.empty());
}

TEST_P(StoreAttachments, IdsUnfitForFileNamesAreRefusedOnlyWhileAFolderIsSet) {
  // 101 characters is one more than the longest id accepted, as the 100 of the last checks pass.
  // The others hold a dot, a path separator or letters outside ASCII, or are empty.
  const std::vector<std::string> bad = {std::string(101, 'a'), "a.b", "a/b", "a\\b", "ação", ""};
  for (const auto& id : bad) {
    // Set again in each round, because the round before ended by clearing it.
    store().set_attachments_folder(dir_.path() / "anexos");
    auto refused = store().put_attachment_blob(blob(id, "local"), bytes_);
    ASSERT_FALSE(refused) << id;
    EXPECT_EQ(refused.error().kind, StoreErrorKind::Corrupt);
    EXPECT_EQ(refused.error().detail, "identificador inválido para arquivo: " + id);
    store().set_attachments_folder(std::nullopt);
    // Without a folder the id never becomes part of a path, so the same id is accepted and its
    // bytes go to the row.
    EXPECT_TRUE(store().put_attachment_blob(blob(id, "local"), bytes_)) << id;
  }
  EXPECT_TRUE(check_file_id(std::string(100, 'Z')));
  EXPECT_TRUE(check_file_id("Az09-_"));
}

TEST_P(StoreAttachments, StateChangeWithANewIdRenamesTheFileFirst) {
  fs::path folder = dir_.path() / "anexos";
  store().set_attachments_folder(folder);
  ASSERT_TRUE(store().put_attachment_blob(blob("local-id", "local"), bytes_));
  // The new id equals the old one, so the rename has nothing to move and must not lose the file.
  ASSERT_TRUE(
      store().set_attachment_blob_state(kProfileId, "local-id", "local", std::nullopt, std::string("local-id")));
  EXPECT_TRUE(fs::exists(file_of(folder, "local-id")));
  // The file has to move along with the row, or the read under the new id would look for a name
  // that does not exist and come back empty.
  ASSERT_TRUE(store().set_attachment_blob_state(kProfileId, "local-id", "local", "x", std::string("server-id")));
  EXPECT_FALSE(fs::exists(file_of(folder, "local-id")));
  auto got = store().get_attachment_blob(kProfileId, "server-id").value();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->second, bytes_);
  EXPECT_EQ(got->first.error, std::optional<std::string>("x"));
  // No new id leaves the id as it is, while no error clears the stored "x".
  ASSERT_TRUE(store().set_attachment_blob_state(kProfileId, "server-id", "cached", std::nullopt, std::nullopt));
  EXPECT_EQ(store().get_attachment_blob(kProfileId, "server-id").value()->first.error, std::nullopt);
  EXPECT_TRUE(store().set_attachment_blob_state(kProfileId, "unknown", "cached", std::nullopt, std::nullopt));
}

TEST_P(StoreAttachments, ListIsOldestFirstAndPerItemWhenAsked) {
  ASSERT_TRUE(store().save_cipher(make_cipher(kProfileId, "other")));
  ASSERT_TRUE(store().put_attachment_blob(blob("first", "cached"), bytes_));
  AttachmentBlob b = blob("second", "cached");
  b.cipher_id = "other";
  ASSERT_TRUE(store().put_attachment_blob(b, bytes_));
  // The put stamps the time itself, so the test overwrites it. '0000' sorts before a text that
  // starts with a year such as 2025, which puts "second" first although it was saved last.
  exec(store(), "UPDATE attachment_blobs SET updated_at = '0000' WHERE attachment_id = 'second'");
  auto all = store().list_attachment_blobs(kProfileId, std::nullopt).value();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].attachment_id, "second");
  auto of_item = store().list_attachment_blobs(kProfileId, std::string("item")).value();
  ASSERT_EQ(of_item.size(), 1u);
  EXPECT_EQ(of_item[0].attachment_id, "first");
}

TEST_P(StoreAttachments, DeleteRemovesRowAndFileAndUnknownIdSucceeds) {
  fs::path folder = dir_.path() / "anexos";
  store().set_attachments_folder(folder);
  ASSERT_TRUE(store().put_attachment_blob(blob("a1", "local"), bytes_));
  ASSERT_TRUE(store().delete_attachment_blob(kProfileId, "a1"));
  EXPECT_FALSE(fs::exists(file_of(folder, "a1")));
  EXPECT_EQ(store().get_attachment_blob(kProfileId, "a1").value(), std::nullopt);
  EXPECT_TRUE(store().delete_attachment_blob(kProfileId, "nothing"));
}

TEST_P(StoreAttachments, FailedDeletesKeepTheFilesOfTheRowsThatStay) {
  fs::path folder = dir_.path() / "anexos";
  store().set_attachments_folder(folder);
  ASSERT_TRUE(store().put_attachment_blob(blob("a1", "local"), bytes_));
  // Both deletes below run into this trap, since deleting the item also deletes its blobs. A file
  // removed before its row's delete had held would be lost here while the row stayed.
  fail_on("attachment_blobs", "DELETE");
  ASSERT_FALSE(store().delete_attachment_blob(kProfileId, "a1"));
  ASSERT_FALSE(store().delete_cipher(kProfileId, "item"));
  EXPECT_TRUE(store().get_cipher(kProfileId, "item").value());
  auto got = store().get_attachment_blob(kProfileId, "a1").value();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->second, bytes_);
}

TEST_P(StoreAttachments, DeletingAnItemRemovesItsBlobsAndTheirFiles) {
  fs::path folder = dir_.path() / "anexos";
  store().set_attachments_folder(folder);
  ASSERT_TRUE(store().put_attachment_blob(blob("a1", "local"), bytes_));
  ASSERT_TRUE(store().put_attachment_blob(blob("a2", "cached"), bytes_));
  ASSERT_TRUE(store().delete_cipher(kProfileId, "item"));
  EXPECT_FALSE(fs::exists(file_of(folder, "a1")));
  // The empty list covers "a2" as well, whose bytes were in its row and had no file to check.
  EXPECT_TRUE(store().list_attachment_blobs(kProfileId, std::nullopt)->empty());
  EXPECT_TRUE(store().delete_cipher(kProfileId, "never-there"));
}

TEST_P(StoreAttachments, RelocateMovesLocalBytesBetweenRowsAndFolders) {
  fs::path folder = dir_.path() / "anexos";
  ASSERT_TRUE(store().put_attachment_blob(blob("a1", "local"), bytes_));
  ASSERT_TRUE(store().put_attachment_blob(blob("a2", "cached"), bytes_));
  // Relocating also makes the new folder the store's own. Only the local blob moves: "a1" drops to
  // 0 bytes in its row while the cached "a2" keeps its 5.
  ASSERT_TRUE(store().relocate_attachments({kProfileId}, folder));
  EXPECT_EQ(store().attachments_folder(), std::optional<fs::path>(folder));
  EXPECT_TRUE(fs::exists(file_of(folder, "a1")));
  EXPECT_EQ(stored_length(store(), "a1"), 0);
  EXPECT_EQ(stored_length(store(), "a2"), 5);
  // No folder as the target brings the bytes back into the row and removes the file.
  ASSERT_TRUE(store().relocate_attachments({kProfileId}, std::nullopt));
  EXPECT_FALSE(fs::exists(file_of(folder, "a1")));
  EXPECT_EQ(stored_length(store(), "a1"), 5);
  EXPECT_EQ(store().get_attachment_blob(kProfileId, "a1").value()->second, bytes_);
}

TEST_P(StoreAttachments, RelocatingToTheSameFolderSpelledOtherwiseKeepsTheOnlyCopy) {
  fs::path folder = dir_.path() / "anexos";
  // The folder "sub" must exist for the path "sub/.." to lead back to its parent.
  fs::create_directories(folder / "sub");
  store().set_attachments_folder(folder);
  ASSERT_TRUE(store().put_attachment_blob(blob("a1", "local"), bytes_));
  // Each spelling names the folder already in use. Compared as text they look like different
  // folders, and cleaning up the "old" file after the copy would delete the only one.
  for (const fs::path& same : {folder / "sub" / "..", folder / ".", fs::path(folder.string() + "/")}) {
    ASSERT_TRUE(store().relocate_attachments({kProfileId}, same)) << same;
    ASSERT_TRUE(fs::exists(file_of(folder, "a1"))) << same;
    EXPECT_EQ(store().get_attachment_blob(kProfileId, "a1").value()->second, bytes_) << same;
  }
  // A link differs from its target even after dots and slashes are tidied up, so only resolving it
  // shows that both are the same folder.
  fs::path link = dir_.path() / "atalho";
  fs::create_directory_symlink(folder, link);
  ASSERT_TRUE(store().relocate_attachments({kProfileId}, link));
  EXPECT_EQ(store().get_attachment_blob(kProfileId, "a1").value()->second, bytes_);
}

TEST_P(StoreAttachments, FailedRelocationDeletesNothingFromTheOldFolder) {
  fs::path folder = dir_.path() / "anexos";
  store().set_attachments_folder(folder);
  ASSERT_TRUE(store().put_attachment_blob(blob("a1", "local"), bytes_));
  fs::path blocked = dir_.path() / "arquivo";
  { std::ofstream(blocked) << "x"; }  // a file where the new folder should be
  auto moved = store().relocate_attachments({kProfileId}, blocked);
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error().kind, StoreErrorKind::Config);
  EXPECT_TRUE(moved.error().detail.starts_with("não foi possível gravar o anexo na pasta: "));
  EXPECT_TRUE(fs::exists(file_of(folder, "a1")));
  // Set again so that the read does not depend on which folder the failed call left in the store.
  store().set_attachments_folder(folder);
  EXPECT_EQ(store().get_attachment_blob(kProfileId, "a1").value()->second, bytes_);
}

}  // namespace
}  // namespace tessary::store::testing
