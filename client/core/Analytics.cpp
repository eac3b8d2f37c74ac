#include "client/core/Analytics.h"

#include <chrono>

#include <spdlog/spdlog.h>

namespace client {

JsonLinesAnalytics::JsonLinesAnalytics(std::filesystem::path file) : file_(std::move(file)) {}

void JsonLinesAnalytics::LogEvent(const std::string& name, const OrderedJSON& params) {
    if (!out_.is_open()) {
        out_.open(file_, std::ios::app);
        if (!out_) {
            spdlog::warn("[analytics] cannot open {}: event \"{}\" dropped", file_.string(), name);
            return;
        }
    }
    const auto now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    OrderedJSON line = {{"t", now}, {"event", name}, {"params", params}};
    out_ << line.dump(-1, ' ', false, OrderedJSON::error_handler_t::replace) << '\n';
    out_.flush();
}

}  // namespace client
