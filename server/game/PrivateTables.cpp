/*
 * Makes and reads the codes of private tables, counts wrong codes per key and looks accounts up by
 * name. What a player types goes through NormalizeCode, so that it compares equal to a code from
 * NewPrivateCode. CodeAttempts has no clock of its own: the caller passes the time, asks
 * RetryAfter before a try and reports a wrong code with Failed.
 */
#include "server/game/PrivateTables.h"

#include <algorithm>
#include <array>

#include <openssl/rand.h>

#include "server/store/Sql.h"
#include "server/store/Store.h"

namespace server {

static_assert(kCodeAlphabet.size() == 32, "one random byte's low five bits pick a character without bias");

std::string NewPrivateCode() {
    std::array<unsigned char, kCodeLength> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) return {};
    std::string code;
    // The 256 byte values fall evenly on 32 characters, eight to each; a byte of 227 gives 227 &
    // 31 = 3, the letter D.
    for (const unsigned char b : bytes) code += kCodeAlphabet[b & 31u];
    return code;
}

std::optional<std::string> NormalizeCode(std::string_view typed) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!typed.empty() && blank(typed.front())) typed.remove_prefix(1);
    while (!typed.empty() && blank(typed.back())) typed.remove_suffix(1);
    if (typed.size() != kCodeLength) return std::nullopt;
    std::string code;
    for (char c : typed) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        // Nothing is corrected: a typed "o" becomes "O", which the alphabet lacks, so the whole
        // code is refused.
        if (kCodeAlphabet.find(c) == std::string_view::npos) return std::nullopt;
        code += c;
    }
    return code;
}

std::optional<double> CodeAttempts::RetryAfter(std::int64_t key, double now) const {
    const auto it = failures_.find(key);
    if (it == failures_.end()) return std::nullopt;
    const std::vector<double>& times = it->second;
    // Times are in ascending order, so the recent ones are the last `recent` entries. With 3
    // allowed in 60 seconds and failures at 10, 30 and 50, a try at 65 must wait 10 + 60 - 65 = 5
    // seconds.
    const auto recent = std::count_if(times.begin(), times.end(), [&](double t) { return now - t < window_; });
    if (recent < allowed_) return std::nullopt;
    // The oldest failure still inside the window decides when one more try is allowed.
    const double oldest = times[times.size() - static_cast<std::size_t>(recent)];
    return std::max(0.0, oldest + window_ - now);
}

void CodeAttempts::Failed(std::int64_t key, double now) {
    std::vector<double>& times = failures_[key];
    times.push_back(now);
    // Only the last `allowed_` failures can ever matter.
    if (times.size() > static_cast<std::size_t>(allowed_)) times.erase(times.begin(), times.end() - allowed_);
}

void CodeAttempts::Prune(double now) {
    // The newest failure is the last entry; once it has left the window, so have the older ones.
    std::erase_if(failures_, [&](const auto& entry) { return entry.second.empty() || now - entry.second.back() >= window_; });
}

std::vector<NamedAccount> AccountsNamed(Store& store, const std::string& name, int limit) {
    return store.WithDb([&](sql::Db& db) {
        std::vector<NamedAccount> found;
        // Names compare without case: SQLite's NOCASE (ASCII letters), PostgreSQL's lower() (any letter).
        sql::Statement st(db, sql::Dialect(db, "SELECT id, name FROM accounts WHERE name = ? COLLATE NOCASE ORDER BY last_login DESC LIMIT ?",
                                           "SELECT id, name FROM accounts WHERE lower(name) = lower(?) ORDER BY last_login DESC LIMIT ?"));
        st.Bind(1, name).Bind(2, static_cast<std::int64_t>(limit));
        while (st.Row()) found.push_back({st.Int(0), st.Text(1)});
        return found;
    });
}

}  // namespace server
