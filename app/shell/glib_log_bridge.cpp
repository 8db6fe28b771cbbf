/*
 * Turns GLib's structured log records into records of the process log. The writer picks the domain
 * and message out of the fields, maps the level and hands the text to the logger of that domain,
 * or of "glib" when the record names none.
 */
#include "app/shell/glib_log_bridge.h"

#include <cstring>
#include <string>

#include "app/logging/logging.h"

namespace tessary::app {
namespace {

spdlog::level::level_enum level_of(GLogLevelFlags flags) {
  if (flags & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) return spdlog::level::err;
  if (flags & G_LOG_LEVEL_WARNING) return spdlog::level::warn;
  if (flags & (G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO)) return spdlog::level::info;
  return spdlog::level::debug;
}

// A negative length marks a zero-terminated string; otherwise the value may lack the terminator,
// and exactly that many bytes are taken.
std::string field_text(const GLogField& f) {
  const auto* text = static_cast<const char*>(f.value);
  return f.length < 0 ? std::string(text) : std::string(text, static_cast<std::size_t>(f.length));
}

}  // namespace

GLogWriterOutput forward_glib_record(GLogLevelFlags level, const GLogField* fields, gsize n_fields, gpointer) {
  std::string domain = "glib";
  std::string message;
  for (gsize i = 0; i < n_fields; ++i) {
    if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0 && fields[i].value != nullptr) domain = field_text(fields[i]);
    if (std::strcmp(fields[i].key, "MESSAGE") == 0 && fields[i].value != nullptr) message = field_text(fields[i]);
  }
  // The toolkit's and its network stack's debug output can carry request
  // details; it stays out of the log whatever the filter says.
  if (level_of(level) == spdlog::level::debug) return G_LOG_WRITER_HANDLED;
  // The message goes in as an argument, so braces in it are not read as format fields.
  log_target(domain)->log(level_of(level), "{}", message);
  return G_LOG_WRITER_HANDLED;
}

void install_glib_log_bridge() { g_log_set_writer_func(forward_glib_record, nullptr, nullptr); }

}  // namespace tessary::app
