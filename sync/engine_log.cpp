/*
 * Writes engine lines through one named logger, asked for on each call; the text is an argument,
 * so braces in it are not read as format fields.
 */
#include "sync/engine_log.h"

#include "store/log.h"

namespace tessary::sync {
namespace {

std::shared_ptr<spdlog::logger> engine_log() { return store::named_logger("tessary_sync::engine"); }

}  // namespace

void log_engine_info(std::string_view text) { engine_log()->info("{}", text); }

void log_engine_warning(std::string_view text) { engine_log()->warn("{}", text); }

}  // namespace tessary::sync
