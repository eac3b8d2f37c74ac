/*
 * Sends a form over HTTP and turns the encrypted answer into JSON, with the AES helpers this
 * needs. DataSendToServer resolves the address, posts the form, waits for the callback, then
 * passes the body through AESDecrypt, StripPreMarkup and the JSON parser in that order. A step
 * that fails ends the task without calling `answer`, so the caller gets no notice of a failure
 * through it.
 */
#include "client/net/FormRequest.h"

#include <memory>

#include <spdlog/spdlog.h>

#include "client/core/GS.h"
#include "wire/Cipher.h"
#include "wire/Json.h"

namespace client {
namespace {

// Built anew for each call, so a key or vector changed in GS counts from the next call on. The
// reason for a refusal is logged here; the callers only pass on nullopt.
std::optional<wire::Cipher> MakeCipher(const GS& gs) {
    if (gs.EncKeyString.empty() || gs.EncIvString.empty()) {
        spdlog::error("[net] AES refused: Key (the key or the vector is empty)");
        return std::nullopt;
    }
    std::string error;
    auto cipher = wire::Cipher::Create(gs.EncKeyString, gs.EncIvString, &error);
    if (!cipher) spdlog::error("[net] AES refused: Key ({})", error);
    return cipher;
}

}  // namespace

std::optional<std::string> AESEncrypt(const GS& gs, std::string_view plainText) {
    if (plainText.empty()) {
        spdlog::error("[net] AESEncrypt refused: plainText is empty");
        return std::nullopt;
    }
    auto cipher = MakeCipher(gs);
    if (!cipher) return std::nullopt;
    std::string error;
    auto result = cipher->Encrypt(plainText, &error);
    if (!result) spdlog::error("[net] AESEncrypt failed: {}", error);
    return result;
}

std::optional<std::string> AESDecrypt(const GS& gs, std::string_view cipherText) {
    if (cipherText.empty()) {
        spdlog::error("[net] AESDecrypt refused: cipherText is empty");
        return std::nullopt;
    }
    auto cipher = MakeCipher(gs);
    if (!cipher) return std::nullopt;
    std::string error;
    auto result = cipher->Decrypt(cipherText, &error);
    if (!result) spdlog::warn("[net] AESDecrypt failed: {}", error);
    return result;
}

std::string StripPreMarkup(std::string text) {
    for (std::string_view tag : {std::string_view("<pre>"), std::string_view("</pre>")}) {
        // The search resumes at the cut, because erasing moves the rest of the text up to it: in
        // "<pre><pre>{}" the second tag then starts at 0 too.
        for (std::size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at)) text.erase(at, tag.size());
    }
    return text;
}

std::string ResolveServiceUrl(const std::string& url, const std::string& config_url) {
    // An empty address also comes back unchanged, and DataSendToServer relies on that to skip the
    // request.
    if (url.empty() || url.front() != '/') return url;
    const std::size_t scheme = config_url.find("://");
    if (scheme == std::string::npos) return url;
    const std::size_t path = config_url.find('/', scheme + 3);
    return config_url.substr(0, path) + url;
}

engine::Task DataSendToServer(GS& gs, WebClient& web, std::string action, FormFields form,
                              std::function<void(const JSONObject&)> answer) {
    (void)action;
    if (!gs.internetAvail()) co_return;
    const std::string url =
        ResolveServiceUrl(gs._config.MORE_GAME_URL, gs._versionUrls[static_cast<std::size_t>(gs._server)]);
    if (url.empty()) {
        spdlog::info("[net] form request skipped: the configuration names no address");
        co_return;
    }
    form.emplace_back("method", "post");

    struct Result {
        bool done = false;
        WebResponse response;
    };
    // Shared with the callback, which may come after this task has been cancelled.
    auto result = std::make_shared<Result>();
    web.PostForm(url, std::move(form), [result](const WebResponse& response) {
        result->response = response;
        result->done = true;
    });
    // A named awaiter: GCC 12 can destroy a closure temporary inside a co_await expression twice.
    auto answered = engine::WaitUntil([result] { return result->done; });
    co_await answered;

    if (!result->response.Succeeded()) {
        spdlog::info("[net] form request to {} failed: {}", url,
                     result->response.error.empty() ? "status " + std::to_string(result->response.status) : result->response.error);
        co_return;
    }
    auto plain = AESDecrypt(gs, result->response.body);
    if (!plain) co_return;
    std::string error;
    auto parsed = wire::ParseJson(StripPreMarkup(std::move(*plain)), &error);
    if (!parsed) {
        spdlog::warn("[net] form answer from {} dropped: {}", url, error);
        co_return;
    }
    if (answer) answer(*parsed);
}

}  // namespace client
