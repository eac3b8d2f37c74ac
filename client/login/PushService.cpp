/*
 * Keeps one push token per token file and passes relayed messages to the subscriber. Subscribe
 * takes the token from memory, then from the file, and makes a new one only when both fail.
 */
#include "client/login/PushService.h"

#include <fstream>
#include <random>

#include <spdlog/spdlog.h>

namespace client {

namespace {

// Guards against a damaged file: anything but the exact format makes Subscribe create a new token.
bool IsToken(const std::string& text) {
    if (text.size() != 32) return false;
    for (char ch : text)
        if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'))) return false;
    return true;
}

std::string NewToken() {
    std::random_device rd;   // the operating system's generator
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string token;
    // The mask keeps four random bits per digit, 128 bits in all.
    for (int i = 0; i < 32; ++i) token += kDigits[rd() & 15];
    return token;
}

}  // namespace

RelayPushService::RelayPushService(std::filesystem::path token_file) : token_file_(std::move(token_file)) {}

void RelayPushService::CheckDependencies(std::function<void(bool, const std::string&)> done) {
    if (done) done(true, "Available");
}

void RelayPushService::Subscribe(TokenHandler on_token, MessageHandler on_message) {
    // Stored before on_token runs, so a message delivered from inside that callback is not
    // dropped.
    on_message_ = std::move(on_message);
    if (token_.empty() && !token_file_.empty()) {
        std::ifstream in(token_file_);
        std::string stored;
        if (in >> stored && IsToken(stored)) token_ = stored;
    }
    if (token_.empty()) {
        token_ = NewToken();
        if (!token_file_.empty()) {
            // Written beside the target and then renamed, so a failed write does not replace the
            // token file.
            const std::filesystem::path temp = token_file_.string() + ".tmp";
            std::ofstream out(temp, std::ios::trunc);
            out << token_ << '\n';
            out.close();
            std::error_code ec;
            if (out) std::filesystem::rename(temp, token_file_, ec);
            if (!out || ec) spdlog::warn("[push] the push token could not be kept in {}", token_file_.string());
        }
    }
    if (on_token) on_token(token_);
}

void RelayPushService::Deliver(const PushData& data) {
    if (!on_message_) {
        spdlog::info("[push] a message arrived before the service was ready: dropped");
        return;
    }
    on_message_(data);
}

}  // namespace client
