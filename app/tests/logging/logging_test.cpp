#include "app/logging/logging.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include <ostream>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include "api/log.h"
#include "app/logging/log_format.h"
#include "store/log.h"
#include "tests/support/temp_dir.h"

namespace tessary::app {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string read_all(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string out;
  char buf[512];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
  return out;
}

void write_sized(const fs::path& p, std::uintmax_t size, const std::string& marker = "") {
  { std::ofstream(p, std::ios::binary) << marker; }
  fs::resize_file(p, size);
}

void log_one(const spdlog::sink_ptr& sink, spdlog::level::level_enum level = spdlog::level::warn) {
  sink->set_formatter(std::make_unique<LogLineFormatter>());
  spdlog::logger logger("tessary_desktop_lib", sink);
  logger.log(level, "registro de teste");
  logger.flush();
}

TEST(LogFolder, PrefersTheDataDirOverrideThenTheBaseFolder) {
  LogEnvironment env;
  EXPECT_FALSE(log_folder(env).has_value());
  env.base_folder = "/home/u/.local/share";
  EXPECT_EQ(log_folder(env), fs::path("/home/u/.local/share/app.tessary.desktop/logs"));
  env.data_dir_override = "/tmp/data";
  EXPECT_EQ(log_folder(env), fs::path("/tmp/data/logs"));
}

struct RotationCase {
  std::uintmax_t size;
  bool moved;
};
void PrintTo(const RotationCase& c, std::ostream* os) { *os << c.size << " bytes"; }

class LogRotation : public ::testing::TestWithParam<RotationCase> {};

TEST_P(LogRotation, MovesOnlyFilesAboveTheThresholdReplacingTheOldLog) {
  TempDir dir;
  const auto current = dir.path() / "tessary.log";
  const auto old = dir.path() / "tessary.old.log";
  write_sized(current, GetParam().size, "current");
  write_sized(old, 10, "previous");

  rotate_log_if_large(current);

  if (GetParam().moved) {
    EXPECT_FALSE(fs::exists(current));
    EXPECT_EQ(fs::file_size(old), GetParam().size);
    EXPECT_TRUE(read_all(old).starts_with("current"));
  } else {
    EXPECT_EQ(fs::file_size(current), GetParam().size);
    EXPECT_TRUE(read_all(old).starts_with("previous"));
  }
}

INSTANTIATE_TEST_SUITE_P(ByteEdge, LogRotation,
                         ::testing::Values(RotationCase{0, false}, RotationCase{kLogRotateBytes - 1, false},
                                           RotationCase{kLogRotateBytes, false},
                                           RotationCase{kLogRotateBytes + 1, true},
                                           RotationCase{3 * kLogRotateBytes, true}));

TEST(LogRotation, MissingFileMovesNothing) {
  TempDir dir;
  rotate_log_if_large(dir.path() / "tessary.log");
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(OpenLogSink, RotatesThenStartsANewFileAndAppendsWithoutColourCodes) {
  for (bool no_color : {false, true}) {
    TempDir dir;
    LogEnvironment env;
    env.data_dir_override = dir.path() / "data";
    env.no_color = no_color;
    fs::create_directories(dir.path() / "data/logs");
    write_sized(dir.path() / "data/logs/tessary.log", kLogRotateBytes + 1);

    const auto chosen = open_log_sink(env);
    ASSERT_TRUE(chosen.file.has_value());
    EXPECT_EQ(*chosen.file, dir.path() / "data/logs/tessary.log");
    EXPECT_EQ(fs::file_size(dir.path() / "data/logs/tessary.old.log"), kLogRotateBytes + 1);
    log_one(chosen.sink);
    log_one(chosen.sink, spdlog::level::err);

    const auto text = read_all(*chosen.file);
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << "NO_COLOR=" << no_color;
    EXPECT_NE(text.find(" WARN tessary_desktop_lib: registro de teste\n"), std::string::npos);
    EXPECT_NE(text.find("ERROR tessary_desktop_lib: registro de teste\n"), std::string::npos);
  }
}

TEST(OpenLogSink, NeverTruncatesAnExistingLog) {
  TempDir dir;
  LogEnvironment env;
  env.data_dir_override = dir.path();
  fs::create_directories(dir.path() / "logs");
  { std::ofstream(dir.path() / "logs/tessary.log") << "linha anterior\n"; }
  log_one(open_log_sink(env).sink);
  const auto text = read_all(dir.path() / "logs/tessary.log");
  EXPECT_TRUE(text.starts_with("linha anterior\n"));
  EXPECT_NE(text.find("registro de teste"), std::string::npos);
}

struct ConsoleCase {
  const char* name;
  bool no_color;
  bool coloured;
};

class ConsoleFallback : public ::testing::TestWithParam<ConsoleCase> {};

TEST_P(ConsoleFallback, ColoursUnlessNoColorIsSet) {
  std::FILE* console = std::tmpfile();
  ASSERT_NE(console, nullptr);
  LogEnvironment env;  // no base folder and no override: nowhere to put a file
  env.no_color = GetParam().no_color;
  const auto chosen = open_log_sink(env, console);
  EXPECT_FALSE(chosen.file.has_value());
  log_one(chosen.sink);
  const auto text = read_all(console);
  std::fclose(console);
  EXPECT_EQ(text.find("\x1b[") != std::string::npos, GetParam().coloured) << text;
  EXPECT_NE(text.find("tessary_desktop_lib: registro de teste\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(NoColor, ConsoleFallback,
                         ::testing::Values(ConsoleCase{"unset", false, true}, ConsoleCase{"set", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OpenLogSink, FallsBackToTheConsoleWhenTheFolderCannotBeMade) {
  TempDir dir;
  { std::ofstream(dir.path() / "blocker") << "x"; }
  std::FILE* console = std::tmpfile();
  LogEnvironment env;
  env.data_dir_override = dir.path() / "blocker";  // a file, so "blocker/logs" cannot be made
  const auto chosen = open_log_sink(env, console);
  EXPECT_FALSE(chosen.file.has_value());
  log_one(chosen.sink);
  EXPECT_NE(read_all(console).find("registro de teste"), std::string::npos);
  std::fclose(console);
}

TEST(LogDestination, InstallsOnceAndFeedsLoggersFetchedEarlier) {
  auto early = log_target("tessary_desktop_lib::config");
  // The destination stays installed for the rest of the process, so its stream must too.
  static std::ostringstream out;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
  auto filter = LogFilter::parse(
      "warn,tessary_desktop_lib::config=debug,tessary_store=trace,noisy=error,tessary_sync::api=error");
  ASSERT_TRUE(filter.has_value());
  ASSERT_TRUE(install_log_destination(sink, *filter).has_value());

  early->debug("configuração lida");
  log_target("tessary_desktop_lib")->info("filtrado");
  log_target("tessary_desktop_lib")->warn("aviso");

  const auto text = out.str();
  EXPECT_NE(text.find("DEBUG tessary_desktop_lib::config: configuração lida\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("filtrado"), std::string::npos);
  EXPECT_NE(text.find(" WARN tessary_desktop_lib: aviso\n"), std::string::npos);

  // Other layers clone the default logger under their own target.
  auto store = spdlog::default_logger()->clone("tessary_store::store");
  store->trace("consulta preparada");
  auto noisy = spdlog::default_logger()->clone("noisy");
  noisy->warn("barulho");
  auto plain = spdlog::default_logger()->clone("tessary_vault::session");
  plain->info("omitido");
  plain->warn("sessão expirou");
  const auto more = out.str();
  EXPECT_NE(more.find("TRACE tessary_store::store: consulta preparada\n"), std::string::npos) << more;
  EXPECT_EQ(more.find("barulho"), std::string::npos);
  EXPECT_EQ(more.find("omitido"), std::string::npos);
  EXPECT_NE(more.find(" WARN tessary_vault::session: sessão expirou\n"), std::string::npos);

  // The core layers' loggers carry their own target, so its directive applies.
  api::api_log()->warn("caminho recusado");
  api::api_log()->error("resposta ilegível");
  store::named_logger("tessary_sync::engine")->warn("item ignorado");
  const auto layers = out.str();
  EXPECT_EQ(layers.find("caminho recusado"), std::string::npos) << layers;
  EXPECT_NE(layers.find("ERROR tessary_sync::api: resposta ilegível\n"), std::string::npos) << layers;
  EXPECT_NE(layers.find(" WARN tessary_sync::engine: item ignorado\n"), std::string::npos) << layers;

  auto second = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
  EXPECT_FALSE(install_log_destination(second, LogFilter::default_filter()).has_value());
}

}  // namespace
}  // namespace tessary::app
