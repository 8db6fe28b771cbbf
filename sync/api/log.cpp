/*
 * Looks the target up in the spdlog registry on every call and passes the text as an argument, so
 * braces in it print literally.
 */
#include "sync/api/log.h"

#include <string>

namespace tessary::api {

void log_event(spdlog::level::level_enum level, std::string_view target, std::string_view text) {
    if (auto logger = spdlog::get(std::string(target))) {
        logger->log(level, "{}", text);
        return;
    }
    spdlog::default_logger_raw()->log(level, "[{}] {}", target, text);
}

}  // namespace tessary::api
