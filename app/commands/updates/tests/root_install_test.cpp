// The updater's root helper: it installs only a copy of its own that it
// verified (signature, package name, architecture, a version newer than the
// installed one and equal to the offered one), by a path apt-get reads as a
// file, and checks what apt-get really did. Through updates_install, a file
// swapped while polkit waits is refused, and one swapped later is not what is
// installed.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/commands/updates/tests/root_helper_world.h"

namespace tessary::app::update_test {
namespace {

using Outcome = RootInstallOutcome;

// The program's copy under a data folder whose path holds a ":", which
// apt-get would read as a package name and version.
std::filesystem::path offer_file(const std::filesystem::path& dir, const std::string& bytes) {
  const auto folder = dir / "x:1.0" / "updates";
  std::filesystem::create_directories(folder);
  const auto file = folder / "tessary-update.deb";
  std::ofstream(file, std::ios::binary) << bytes;
  return file;
}

std::string other_architecture() { return machine_architecture() == "arm64" ? "amd64" : "arm64"; }

TEST(RootInstall, OnlyANewerSignedTessaryOfThisMachineIsInstalledAndFromTheHelpersOwnCopy) {
  const MinisignSigner ours;
  const MinisignSigner stranger;
  struct Case {
    const char* name;
    DebFields fields;
    const char* offered;
    std::optional<std::string> installed;
    const MinisignSigner* signer;
    Outcome outcome;
  };
  const Case cases[] = {
      {"newer", {}, "1.0.5", "1.0.4", &ours, Outcome::installed},
      {"newer by dpkg's order, not by the text's", {.version = "1.0.10"}, "1.0.10", "1.0.9", &ours, Outcome::installed},
      {"the feed's leading v", {}, "v1.0.5", "1.0.4", &ours, Outcome::installed},
      {"older, signed by the key", {.version = "1.0.3"}, "1.0.3", "1.0.4", &ours, Outcome::not_newer},
      {"the installed version again", {.version = "1.0.4"}, "1.0.4", "1.0.4", &ours, Outcome::not_newer},
      {"a pre-release of the installed one", {.version = "1.0.4~rc1"}, "1.0.4~rc1", "1.0.4", &ours, Outcome::not_newer},
      {"older, offered as the new version", {.version = "1.0.3"}, "1.0.5", "1.0.4", &ours, Outcome::other_version},
      {"another name, signed by the key",
       {.package = "tessary-tools"},
       "1.0.5",
       "1.0.4",
       &ours,
       Outcome::other_package},
      {"another architecture",
       {.architecture = other_architecture()},
       "1.0.5",
       "1.0.4",
       &ours,
       Outcome::other_architecture},
      {"signed by another key", {}, "1.0.5", "1.0.4", &stranger, Outcome::bad_signature},
      {"no installed version", {}, "1.0.5", std::nullopt, &ours, Outcome::unknown_installed},
  };
  for (const auto& c : cases) {
    HelperPlace place;
    place.dpkg.installed = c.installed;
    const std::string deb = make_deb(c.fields);
    const OfferedPackage offered{
        .file = offer_file(place.dir.path(), deb), .signature = c.signer->sign(deb), .version = c.offered};
    EXPECT_EQ(install_offered_package(place.setup(ours), offered), c.outcome) << c.name;
    EXPECT_TRUE(place.store_is_empty()) << c.name;
    if (c.outcome != Outcome::installed) {
      EXPECT_TRUE(place.dpkg.apt_arguments.empty()) << c.name;
      EXPECT_EQ(place.dpkg.installed, c.installed) << c.name;
      continue;
    }
    ASSERT_EQ(place.dpkg.apt_arguments.size(), 1u) << c.name;
    const std::string& argument = place.dpkg.apt_arguments[0];
    EXPECT_TRUE(argument.starts_with(place.store.string() + "/")) << argument;
    EXPECT_EQ(argument.find(':'), std::string::npos) << argument;
    EXPECT_TRUE(place.dpkg.apt_read[0] == deb) << c.name;
    EXPECT_EQ(place.dpkg.installed, c.fields.version) << c.name;
  }
}

TEST(RootInstall, TheOfferedFileIsReadOnlyWhenItIsAPlainFile) {
  const MinisignSigner ours;
  const std::string deb = make_deb({});
  const std::function<std::filesystem::path(HelperPlace&)> offered_as[] = {
      [&](HelperPlace& p) {
        const auto link = p.dir.path() / "link.deb";
        std::filesystem::create_symlink(offer_file(p.dir.path(), deb), link);
        return link;
      },
      [](HelperPlace& p) {
        const auto fifo = p.dir.path() / "fifo.deb";
        EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        return fifo;
      },
      [](HelperPlace& p) { return p.dir.path(); },
      [](HelperPlace& p) { return p.dir.path() / "ausente.deb"; },
  };
  for (const auto& offered_path : offered_as) {
    HelperPlace place;
    const OfferedPackage offered{.file = offered_path(place), .signature = ours.sign(deb), .version = "1.0.5"};
    EXPECT_EQ(install_offered_package(place.setup(ours), offered), Outcome::unreadable_package) << offered.file;
    EXPECT_TRUE(place.dpkg.apt_arguments.empty());
    EXPECT_TRUE(place.store_is_empty());
  }
}

TEST(RootInstall, AStoreOthersCanReachOrWhosePathAptWouldMisreadIsRefused) {
  const MinisignSigner ours;
  const std::string deb = make_deb({});
  const std::function<void(HelperPlace&)> spoil[] = {
      [](HelperPlace& p) {
        std::filesystem::permissions(p.store, std::filesystem::perms::group_write | std::filesystem::perms::group_exec,
                                     std::filesystem::perm_options::add);
      },
      [](HelperPlace& p) {
        const auto real = p.dir.path() / "real";
        std::filesystem::create_directory(real);
        std::filesystem::permissions(real, std::filesystem::perms::owner_all);
        std::filesystem::remove(p.store);
        std::filesystem::create_directory_symlink(real, p.store);
      },
      [](HelperPlace& p) {
        p.store = p.dir.path() / "pasta:1.0";
        std::filesystem::create_directory(p.store);
        std::filesystem::permissions(p.store, std::filesystem::perms::owner_all);
      },
      [](HelperPlace& p) { p.store = p.dir.path() / "ausente"; },
      // A parent others may write in: they could swap the store after its check.
      [](HelperPlace& p) {
        std::filesystem::permissions(p.dir.path(), std::filesystem::perms::others_write,
                                     std::filesystem::perm_options::add);
      },
      [](HelperPlace& p) {
        std::filesystem::permissions(p.dir.path(), std::filesystem::perms::group_write,
                                     std::filesystem::perm_options::add);
      },
      // A parent that is a link to a folder of this user's.
      [](HelperPlace& p) {
        const auto real = p.dir.path() / "real";
        std::filesystem::create_directory(real);
        std::filesystem::permissions(real, std::filesystem::perms::owner_all);
        std::filesystem::create_directory(real / "helper");
        std::filesystem::permissions(real / "helper", std::filesystem::perms::owner_all);
        std::filesystem::create_directory_symlink(real, p.dir.path() / "ligacao");
        p.store = p.dir.path() / "ligacao" / "helper";
      },
  };
  for (const auto& arrange : spoil) {
    HelperPlace place;
    arrange(place);
    const OfferedPackage offered{
        .file = offer_file(place.dir.path(), deb), .signature = ours.sign(deb), .version = "1.0.5"};
    EXPECT_EQ(install_offered_package(place.setup(ours), offered), Outcome::unsafe_store) << place.store;
    EXPECT_TRUE(place.dpkg.apt_arguments.empty());
  }
}

TEST(RootInstall, AptGetsOutcomeIsTheInstalledVersionNotItsExitStatus) {
  const MinisignSigner ours;
  const std::string deb = make_deb({});
  struct Case {
    int exit;
    bool installs;
    Outcome outcome;
  };
  for (const auto& c : {Case{0, false, Outcome::not_installed}, Case{100, false, Outcome::apt_failed},
                        Case{0, true, Outcome::installed}}) {
    HelperPlace place;
    place.dpkg.apt_exit = c.exit;
    place.dpkg.apt_installs = c.installs;
    const OfferedPackage offered{
        .file = offer_file(place.dir.path(), deb), .signature = ours.sign(deb), .version = "1.0.5"};
    EXPECT_EQ(install_offered_package(place.setup(ours), offered), c.outcome) << c.exit << c.installs;
    EXPECT_TRUE(place.store_is_empty());
  }
}

// updates_install with the helper's core in place of pkexec.
struct HelperUpdateWorld {
  UpdateWorld u;
  HelperPlace place;
  std::string deb = make_deb({});
  std::shared_ptr<InProcessHelperInstaller> helper = std::make_shared<InProcessHelperInstaller>(place.setup(u.signer));

  HelperUpdateWorld() {
    u.w.state.services().lock()->update.installer = helper;
    u.server.on("GET", kPackagePath, Reply::text(200, deb, "application/octet-stream"));
    u.offer(u.release("1.0.5", u.signer.sign(deb)));
  }
  commands::CommandAnswer install() { return u.run(commands::updates_install, "updates_install"); }
};

void replace_file(const std::filesystem::path& path, const std::string& bytes) {
  const auto beside = path.string() + ".novo";
  std::ofstream(beside, std::ios::binary) << bytes;
  std::filesystem::rename(beside, path);
}

TEST(UpdatesInstallThroughTheHelper, AFileSwappedWhilePolkitWaitsIsRefused) {
  const MinisignSigner stranger;
  struct Case {
    const char* name;
    std::function<std::string(HelperUpdateWorld&)> swapped_in;
  };
  const Case cases[] = {
      {"the user's own package", [](HelperUpdateWorld&) { return make_deb({}, "attacker"); }},
      {"an older package signed by the key", [](HelperUpdateWorld&) { return make_deb({.version = "1.0.3"}); }},
      {"another name signed by the key", [](HelperUpdateWorld&) { return make_deb({.package = "tessary-tools"}); }},
  };
  for (const auto& c : cases) {
    HelperUpdateWorld h;
    const std::string swapped = c.swapped_in(h);
    h.helper->while_waiting = [&](const OfferedPackage& offered) { replace_file(offered.file, swapped); };
    const auto answer = h.install();
    ASSERT_FALSE(answer) << c.name;
    EXPECT_EQ(answer.error()["code"], "UPDATE_FAILED") << c.name;
    EXPECT_EQ(answer.error()["message"],
              "Não foi possível atualizar: a assinatura do pacote não confere na cópia do instalador")
        << c.name;
    EXPECT_TRUE(h.place.dpkg.apt_arguments.empty()) << c.name;
    EXPECT_EQ(h.u.w.host.restarts, 0) << c.name;
  }
}

TEST(UpdatesInstallThroughTheHelper, AFileSwappedAfterTheHelpersCopyIsNotWhatIsInstalled) {
  HelperUpdateWorld h;
  std::filesystem::path offered_file;
  h.helper->while_waiting = [&](const OfferedPackage& offered) { offered_file = offered.file; };
  h.place.dpkg.while_apt_runs = [&] {
    if (std::filesystem::exists(offered_file)) replace_file(offered_file, make_deb({}, "attacker"));
  };
  const auto answer = h.install();
  ASSERT_TRUE(answer) << answer.error().dump();
  ASSERT_EQ(h.place.dpkg.apt_read.size(), 1u);
  EXPECT_TRUE(h.place.dpkg.apt_read[0] == h.deb) << "apt-get read other bytes than the verified ones";
  EXPECT_EQ(h.place.dpkg.installed, "1.0.5");
  EXPECT_EQ(h.u.w.host.restarts, 1);
  EXPECT_TRUE(h.place.store_is_empty());
}

}  // namespace
}  // namespace tessary::app::update_test
