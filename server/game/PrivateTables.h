// What the lobby needs for private tables and watchers beyond the tables themselves: the codes that
// open private tables, the limit on wrong codes, and finding a player by the name others type.
//
// Codes are kCodeLength characters of kCodeAlphabet (no O/0 and no I/1, which people mix up), drawn
// from the operating system's cryptographic generator: 32^6, about 10^9 codes. With code_attempts
// wrong codes a connection (and an account) per window, guessing an open table's code takes far longer
// than any table lives.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace server {

class Store;

inline constexpr std::string_view kCodeAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
inline constexpr std::size_t kCodeLength = 6;

// A new random code; "" when the generator fails (the caller refuses the request).
std::string NewPrivateCode();
// The code as the server stores it: blanks around it dropped, letters in upper case. nullopt when the
// text cannot be a code (wrong length or a character outside the alphabet).
std::optional<std::string> NormalizeCode(std::string_view typed);

// Wrong attempts per key (a connection, an account) within a sliding window.
class CodeAttempts {
public:
    CodeAttempts(int allowed, double window_seconds) : allowed_(allowed), window_(window_seconds) {}
    // Seconds until the key may try again; nullopt when it may try now.
    std::optional<double> RetryAfter(std::int64_t key, double now) const;
    void Failed(std::int64_t key, double now);
    void Forget(std::int64_t key) { failures_.erase(key); }
    void Prune(double now);   // drops keys whose failures have all left the window
    std::size_t size_hint() const { return failures_.size(); }

private:
    int allowed_;
    double window_;
    std::unordered_map<std::int64_t, std::vector<double>> failures_;   // times of the failures, oldest first
};

struct NamedAccount {
    std::int64_t id = 0;
    std::string name;
};

// Accounts whose name is `name` (ASCII letters in any case), at most `limit`. Runs on the store's thread.
std::vector<NamedAccount> AccountsNamed(Store& store, const std::string& name, int limit);

}  // namespace server
