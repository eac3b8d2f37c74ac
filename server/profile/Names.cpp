/*
 * Checks a proposed name character by character, then as a whole, and looks up whether another
 * account holds it. CheckPlayerName decodes the UTF-8 itself, so the length limits count code
 * points and not bytes, and it returns at the first rule broken. It needs no database; NameTaken
 * does, and is a separate step for the caller.
 */
#include "server/profile/Names.h"

#include <array>
#include <cctype>

#include "server/store/Sql.h"

namespace server::profile {
namespace {

// Decodes one UTF-8 character at `i`; false for an invalid or overlong form or a surrogate.
bool NextChar(std::string_view text, std::size_t& i, char32_t& out) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t n = 0;
    char32_t c = 0;
    if (lead < 0x80) {
        out = lead;
        ++i;
        return true;
    }
    // C0 and C1 are left out because they could only begin overlong two-byte forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 1;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 2;
        c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 3;
        c = lead & 0x07;
    } else {
        return false;
    }
    for (std::size_t k = 1; k <= n; ++k) {
        if (i + k >= text.size() || (byte(i + k) & 0xC0) != 0x80) return false;
        // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 * 64 + 0x29 =
        // 0xE9.
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    // The lead byte does not rule out every overlong form: E0 80 80 decodes to 0, below the
    // minimum of 0x800 for three bytes.
    const char32_t min = n == 1 ? 0x80 : n == 2 ? 0x800 : 0x10000;
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    out = c;
    i += n + 1;
    return true;
}

bool IsBlank(char32_t c) {
    return c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool EqualFolded(std::string_view a, std::string_view b) { return NameKey(a) == NameKey(b); }

}  // namespace

// The ranges also take in private-use characters, whose look depends on the font, and the joiner
// U+200D, so joined emoji are refused in names.
bool IsInvisibleOrBidi(char32_t c) {
    return c == 0x00AD || c == 0x034F || c == 0x061C || c == 0x115F || c == 0x1160 || c == 0x17B4 || c == 0x17B5 ||
           c == 0x180E || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2060 && c <= 0x206F) || c == 0x3164 || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF ||
           c == 0xFFA0 || (c >= 0xFFF0 && c <= 0xFFFB) || (c >= 0xE0000 && c <= 0xE0FFF) ||
           (c >= 0xE000 && c <= 0xF8FF) || c >= 0xF0000;
}

std::string NameKey(std::string_view name) {
    std::string key(name);
    for (char& ch : key) {
        // Bytes of multi-byte characters lie outside A to Z and pass unchanged.
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    return key;
}

std::optional<std::string> CheckPlayerName(std::string_view name, std::span<const char* const> computer_names) {
    if (name.empty()) return "Please enter a name.";
    std::size_t chars = 0;
    char32_t first = 0, last = 0;
    for (std::size_t i = 0; i < name.size();) {
        char32_t c = 0;
        if (!NextChar(name, i, c)) return "The name contains characters that cannot be shown.";
        if (IsControl(c) || IsInvisibleOrBidi(c)) return "The name contains invisible or control characters.";
        if (chars == 0) first = c;
        last = c;
        ++chars;
        // The 17th character settles the matter: the length test below refuses the name without
        // the rest being decoded.
        if (chars > kNameMaxChars) break;
    }
    if (chars < kNameMinChars || chars > kNameMaxChars) {
        return "A name must be " + std::to_string(kNameMinChars) + " to " + std::to_string(kNameMaxChars) +
               " characters long.";
    }
    if (IsBlank(first) || IsBlank(last)) return "A name must not begin or end with a blank.";
    for (const char* computer : computer_names) {
        if (EqualFolded(name, computer)) return "That name belongs to a computer player.";
    }
    // The size test keeps "Guest" alone out of this check, since with no characters left `digits`
    // would stay true. "guest12" is refused, "Guest12a" is allowed.
    if (name.size() > 5 && EqualFolded(name.substr(0, 5), "Guest")) {
        bool digits = true;
        for (const char ch : name.substr(5)) digits = digits && std::isdigit(static_cast<unsigned char>(ch));
        if (digits) return "Names of the form Guest<number> are kept for new guests.";
    }
    return std::nullopt;
}

// `except_account` lets a player change just the case of their own name, as from "anna" to "Anna".
bool NameTaken(sql::Db& db, std::string_view name, std::int64_t except_account) {
    // Without case: SQLite's NOCASE (ASCII letters), PostgreSQL's lower() (any letter).
    sql::Statement st(db, sql::Dialect(db, "SELECT 1 FROM accounts WHERE name = ?1 COLLATE NOCASE AND id <> ?2 LIMIT 1",
                                       "SELECT 1 FROM accounts WHERE lower(name) = lower(?1) AND id <> ?2 LIMIT 1"));
    st.Bind(1, std::string(name)).Bind(2, except_account);
    return st.Row();
}

}  // namespace server::profile
