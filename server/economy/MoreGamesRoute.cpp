/*
 * Answers a form POST with the list of promoted games, encrypted. The route's handler passes the
 * body to MoreGamesAnswer, which parses it with ParseForm, compares the token field with the
 * configured one and builds the JSON text that the handler then encrypts. A refused token or form
 * is also an encrypted answer with status 200, while a cipher failure gives a plain 500.
 */
#include "server/economy/MoreGamesRoute.h"

#include <optional>

#include <openssl/crypto.h>

#include "server/net/HttpRoutes.h"
#include "wire/Cipher.h"

namespace server::economy {
namespace {

int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A literal plus sign must arrive as %2B, which gives 2 * 16 + 11 = 43. An escape cut off by the
// end of the text, such as %4, gives nullopt.
std::optional<std::string> Unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%') {
            const int hi = i + 1 < text.size() ? Hex(text[i + 1]) : -1;
            const int lo = i + 2 < text.size() ? Hex(text[i + 2]) : -1;
            if (hi < 0 || lo < 0) return std::nullopt;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The sizes must match first, since CRYPTO_memcmp reads a.size() bytes from both. Its running time
// does not depend on where the texts differ.
bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

std::optional<std::map<std::string, std::string>> ParseForm(std::string_view body) {
    std::map<std::string, std::string> fields;
    while (!body.empty()) {
        const std::size_t amp = body.find('&');
        // The split comes before unescaping, so %26 or %3D inside a value stays data.
        const std::string_view pair = body.substr(0, amp);
        body = amp == std::string_view::npos ? std::string_view() : body.substr(amp + 1);
        if (pair.empty()) continue;
        const std::size_t eq = pair.find('=');
        auto name = Unescape(pair.substr(0, eq));
        auto value = Unescape(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
        if (!name || !value) return std::nullopt;
        // A repeated name keeps its last value.
        fields[*name] = *value;
    }
    return fields;
}

std::string MoreGamesAnswer(std::string_view body, const EconomySettings& settings) {
    nlohmann::ordered_json answer;
    const auto form = ParseForm(body);
    // The empty iterator is never compared, because !form is tested first below.
    const auto token = form ? form->find("token") : std::map<std::string, std::string>::const_iterator{};
    if (!form || token == form->end() || !SameText(token->second, settings.more_games_token)) {
        answer["error"] = true;
        answer["message"] = "The request is not allowed.";
        return answer.dump();
    }
    // The explicit array makes an empty list print as [] rather than null.
    nlohmann::ordered_json games = nlohmann::ordered_json::array();
    for (const PromotedGame& g : settings.more_games) {
        games.push_back(nlohmann::ordered_json{{"name", g.name}, {"icon", g.icon}, {"link", g.link}});
    }
    answer["error"] = false;
    answer["data"] = std::move(games);
    return answer.dump();
}

void AddMoreGamesRoute(HttpRoutes& routes, const EconomySettings& settings, const std::string& key, const std::string& iv) {
    // The handler captures copies, so it does not depend on the caller's objects living on.
    routes.Add({"POST", kMoreGamesPath, HttpRoutes::Match::Exact, 4096,
                [settings, key, iv](const HttpRequestView& request) {
                    // A cipher per request: the handler runs on several threads at once.
                    std::optional<wire::Cipher> cipher = wire::Cipher::Create(key, iv);
                    std::optional<std::string> sealed =
                        cipher ? cipher->Encrypt(MoreGamesAnswer(request.body, settings)) : std::nullopt;
                    if (!sealed) return HttpAnswer{500, "text/plain; charset=utf-8", "the answer could not be encrypted"};
                    return HttpAnswer{200, "text/plain; charset=utf-8", std::move(*sealed)};
                }});
}

}  // namespace server::economy
