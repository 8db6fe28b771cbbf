/*
 * Sends GLib log records through the bridge and reads what reaches a spdlog stream. The first test
 * installs the process-wide destination and the bridge, then checks domain, level and filtering;
 * the second attaches its own sink to one target's logger.
 */
#include "app/shell/glib_log_bridge.h"

#include <sstream>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include "app/logging/logging.h"

namespace tessary::app {
namespace {

TEST(GlibLogBridge, ForwardsRecordsUnderTheirDomainAndTheSameFilter) {
  // The destination stays installed for the rest of the process, so its stream must too.
  static std::ostringstream out;
  // Two thresholds are in play: Chatty passes errors alone, everything else passes from info up.
  // So a Gtk warning gets through while the same level from Chatty does not.
  auto filter = LogFilter::parse("info,Chatty=error");
  ASSERT_TRUE(filter.has_value());
  ASSERT_TRUE(install_log_destination(std::make_shared<spdlog::sinks::ostream_sink_mt>(out), *filter).has_value());
  install_glib_log_bridge();

  g_log_structured("Gtk", G_LOG_LEVEL_WARNING, "MESSAGE", "aviso %d", 3);
  g_log_structured("Gtk", G_LOG_LEVEL_DEBUG, "MESSAGE", "detalhe");
  g_log_structured("Chatty", G_LOG_LEVEL_WARNING, "MESSAGE", "ruído");
  // GLib's critical level arrives as ERROR, which is just enough for Chatty's threshold.
  g_log_structured("Chatty", G_LOG_LEVEL_CRITICAL, "MESSAGE", "grave");
  // No domain is given here, so the record is filed under "glib".
  g_message("mensagem sem domínio");

  const auto text = out.str();
  EXPECT_NE(text.find(" WARN Gtk: aviso 3\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("detalhe"), std::string::npos);
  EXPECT_EQ(text.find("ruído"), std::string::npos);
  EXPECT_NE(text.find("ERROR Chatty: grave\n"), std::string::npos);
  EXPECT_NE(text.find(" INFO glib: mensagem sem domínio\n"), std::string::npos);
}

TEST(GlibLogBridge, DropsThirdPartyDebugOutputEvenAtTheMostVerboseFilter) {
  std::ostringstream out;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
  // The destination is installed once per process; this test owns a fresh logger.
  auto logger = log_target("libsoup");
  logger->sinks().push_back(sink);
  // With the logger wide open, its own level cannot be what stops the record. Debug output of a
  // network library can hold credentials, as the header below shows.
  logger->set_level(spdlog::level::trace);
  g_log_structured("libsoup", G_LOG_LEVEL_DEBUG, "MESSAGE", "Authorization: Bearer abc");
  EXPECT_EQ(out.str().find("Bearer"), std::string::npos) << out.str();
  // The sink refers to the local stream, so it must leave the logger before that stream is
  // destroyed.
  logger->sinks().pop_back();
}

}  // namespace
}  // namespace tessary::app
