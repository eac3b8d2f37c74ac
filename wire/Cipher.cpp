/*
 * Turns message bodies into AES-CBC ciphertext written as Base64, and back. Create checks the key
 * and IV and keys two OpenSSL contexts, one per direction, which stay with the Cipher. Encrypt
 * rewinds its context to the IV, encrypts and hands the bytes to Base64Encode; DecryptInto runs
 * the reverse path through Base64DecodeInto and a scratch buffer. The Base64 functions use
 * constant tables and keep no state of their own. Failures come back as an empty optional or
 * false, with a reason when the caller passed an error string.
 */
#include "wire/Cipher.h"

#include <array>
#include <climits>
#include <cstdint>
#include <cstring>

#include <openssl/evp.h>

namespace wire {
namespace {

void SetError(std::string* error, std::string_view reason) {
    if (error) error->assign(reason);
}

// Accepts 0x20 to 0x7e, so tabs, newlines, DEL and the bytes of multi-byte UTF-8 characters are
// refused. Empty text passes; Create has checked the lengths before it calls this.
bool IsAscii(std::string_view text) {
    for (unsigned char c : text) {
        if (c < 0x20 || c > 0x7e) return false;
    }
    return true;
}

// Null means an unsupported length, which Create reports. The returned objects belong to OpenSSL
// and are not freed here, so copies of a Cipher can share the pointer.
const EVP_CIPHER* CipherForKeyLength(std::size_t length) {
    switch (length) {
        case 16: return EVP_aes_128_cbc();
        case 24: return EVP_aes_192_cbc();
        case 32: return EVP_aes_256_cbc();
        default: return nullptr;
    }
}

struct ContextDeleter {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using ContextPtr = std::unique_ptr<EVP_CIPHER_CTX, ContextDeleter>;

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value of each Base64 character; -1 for anything outside the alphabet (including '=').
constexpr std::array<std::int8_t, 256> MakeDecodeTable() {
    std::array<std::int8_t, 256> table{};
    // Zero is the value of 'A', so the zeroed table must be filled with -1 first, or unknown
    // characters would decode as 'A'.
    for (auto& v : table) v = -1;
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}
constexpr auto kDecode = MakeDecodeTable();

// The same values already shifted to their place in a group's 24 bits, one table per position in the
// group, and a bit above the 24 set for anything outside the alphabet: a group of four characters is then
// four lookups, ORed.
constexpr std::array<std::array<std::uint32_t, 256>, 4> MakeShiftedTables() {
    std::array<std::array<std::uint32_t, 256>, 4> tables{};
    for (int position = 0; position < 4; ++position) {
        for (int c = 0; c < 256; ++c) {
            const int v = kDecode[static_cast<std::size_t>(c)];
            // The shifts are 18, 12, 6 and 0 for positions 0 to 3: 'B' (1) at position 1 becomes
            // 0x1000. The largest value, 63 << 18 = 0xFC0000, stays below bit 24, so data cannot
            // set the error bit.
            tables[static_cast<std::size_t>(position)][static_cast<std::size_t>(c)] =
                v < 0 ? 0x1000000u : static_cast<std::uint32_t>(v) << (18 - 6 * position);
        }
    }
    return tables;
}
constexpr auto kShifted = MakeShiftedTables();

// Plaintexts and ciphertexts are passed to OpenSSL as int lengths; anything near that size is refused.
constexpr std::size_t kMaxLength = INT_MAX / 2;

}  // namespace

// The key and IV stay here after Init because each message needs the IV again and a copied Cipher
// builds its own contexts from both.
struct Cipher::Impl {
    const EVP_CIPHER* type = nullptr;
    std::string key;
    std::string iv;
    ContextPtr encrypt;
    ContextPtr decrypt;
    std::string ciphertext;   // the decoded bytes of the message being decrypted, reused

    // The contexts are keyed once here; each message only resets the IV, which skips the key schedule.
    bool Init() {
        encrypt.reset(EVP_CIPHER_CTX_new());
        decrypt.reset(EVP_CIPHER_CTX_new());
        const auto* k = reinterpret_cast<const unsigned char*>(key.data());
        const auto* v = reinterpret_cast<const unsigned char*>(iv.data());
        // The order matters: both allocations are tested before either context is used. OpenSSL
        // takes no key length here and reads as many bytes as the type demands, so type and key
        // must agree. The last argument is the direction, 1 to encrypt and 0 to decrypt.
        return encrypt && decrypt && EVP_CipherInit_ex(encrypt.get(), type, nullptr, k, v, 1) == 1 &&
               EVP_CipherInit_ex(decrypt.get(), type, nullptr, k, v, 0) == 1;
    }
};

std::optional<Cipher> Cipher::Create(std::string_view key, std::string_view iv, std::string* error) {
    const EVP_CIPHER* type = CipherForKeyLength(key.size());
    if (!type) {
        SetError(error, "AES key must be 16, 24 or 32 characters, got " + std::to_string(key.size()));
        return std::nullopt;
    }
    if (iv.size() != 16) {
        SetError(error, "AES IV must be 16 characters, got " + std::to_string(iv.size()));
        return std::nullopt;
    }
    if (!IsAscii(key) || !IsAscii(iv)) {
        SetError(error, "AES key and IV must be printable ASCII text");
        return std::nullopt;
    }
    // Init reads type, key and iv, so all three are filled in before it runs.
    auto impl = std::make_unique<Impl>();
    impl->type = type;
    impl->key.assign(key);
    impl->iv.assign(iv);
    if (!impl->Init()) {
        SetError(error, "OpenSSL could not set up the AES context");
        return std::nullopt;
    }
    return Cipher(std::move(impl));
}

Cipher::Cipher(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Copies the settings, not the contexts or the scratch buffer. A constructor has no way to return
// a reason: if the source is empty or Init fails, impl_ stays null and later calls report that the
// cipher is not set up.
Cipher::Cipher(const Cipher& other) {
    if (!other.impl_) return;
    auto impl = std::make_unique<Impl>();
    impl->type = other.impl_->type;
    impl->key = other.impl_->key;
    impl->iv = other.impl_->iv;
    if (impl->Init()) impl_ = std::move(impl);
}

Cipher& Cipher::operator=(const Cipher& other) {
    // The temporary makes this a move assignment, so the call does not recurse, and the old state
    // is replaced only once the copy has been built.
    if (this != &other) *this = Cipher(other);
    return *this;
}

// Defaulted here, where Impl is complete, because destroying the unique_ptr needs the full type.
Cipher::Cipher(Cipher&& other) noexcept = default;
Cipher& Cipher::operator=(Cipher&& other) noexcept = default;
Cipher::~Cipher() = default;

int Cipher::KeyBits() const {
    return impl_ ? static_cast<int>(impl_->key.size()) * 8 : 0;
}

std::optional<std::string> Cipher::Encrypt(std::string_view plain, std::string* error) {
    // SetError returns void; the comma expression sets the reason and then yields the return value
    // in one statement.
    if (!impl_) return SetError(error, "cipher is not set up"), std::nullopt;
    if (plain.empty()) return SetError(error, "plainText is empty"), std::nullopt;
    if (plain.size() > kMaxLength) return SetError(error, "plainText is too large"), std::nullopt;

    EVP_CIPHER_CTX* ctx = impl_->encrypt.get();
    const auto* iv = reinterpret_cast<const unsigned char*>(impl_->iv.data());
    // Null type and key keep the key schedule and replace only the IV. Without this reset, CBC
    // would chain from the previous message's last block and equal plaintexts would no longer give
    // equal ciphertexts.
    if (EVP_CipherInit_ex(ctx, nullptr, nullptr, nullptr, iv, 1) != 1) {
        return SetError(error, "OpenSSL could not reset the AES context"), std::nullopt;
    }
    // Padding adds 1 to 16 bytes: 5 bytes become 16, and 16 become 32. Sixteen spare bytes cover
    // both cases.
    std::string bytes(plain.size() + 16, '\0');
    auto* out = reinterpret_cast<unsigned char*>(bytes.data());
    int written = 0;
    int last = 0;
    // Update writes the whole blocks and Final the padded last one right after them. For 20 bytes,
    // written is 16 and last is 16, so 32 remain after the resize.
    if (EVP_EncryptUpdate(ctx, out, &written, reinterpret_cast<const unsigned char*>(plain.data()),
                          static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx, out + written, &last) != 1) {
        return SetError(error, "AES encryption failed"), std::nullopt;
    }
    bytes.resize(static_cast<std::size_t>(written + last));
    return Base64Encode(bytes);
}

std::optional<std::string> Cipher::Decrypt(std::string_view base64, std::string* error) {
    std::string plain;
    if (!DecryptInto(base64, plain, error)) return std::nullopt;
    return plain;
}

bool Cipher::DecryptInto(std::string_view base64, std::string& plain, std::string* error) {
    if (!impl_) return SetError(error, "cipher is not set up"), false;
    if (base64.empty()) return SetError(error, "cipherText is empty"), false;
    if (base64.size() > kMaxLength) return SetError(error, "cipherText is too large"), false;
    // The text is decoded in full into this buffer before `plain` is touched, so a refusal up to
    // the IV reset leaves `plain` as it was.
    std::string& bytes = impl_->ciphertext;
    if (!Base64DecodeInto(base64, bytes, error)) return false;
    if (bytes.empty() || bytes.size() % 16 != 0) {
        return SetError(error, "cipherText is not a whole number of AES blocks"), false;
    }

    EVP_CIPHER_CTX* ctx = impl_->decrypt.get();
    const auto* iv = reinterpret_cast<const unsigned char*>(impl_->iv.data());
    if (EVP_CipherInit_ex(ctx, nullptr, nullptr, nullptr, iv, 0) != 1) {
        return SetError(error, "OpenSSL could not reset the AES context"), false;
    }
    // OpenSSL asks for a spare block beyond the input length when decrypting; the resize at the
    // end trims it.
    plain.resize(bytes.size() + 16);
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    int written = 0;
    int last = 0;
    if (EVP_DecryptUpdate(ctx, out, &written, reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size())) != 1) {
        return SetError(error, "AES decryption failed"), false;
    }
    // Update holds back the last block until Final has checked and removed its padding. A 32-byte
    // ciphertext of 20 bytes gives 16 from Update and 4 from Final.
    if (EVP_DecryptFinal_ex(ctx, out + written, &last) != 1) {
        return SetError(error, "bad padding after AES decryption (wrong key or IV, or damaged text)"), false;
    }
    plain.resize(static_cast<std::size_t>(written + last));
    return true;
}

std::string Base64Encode(std::string_view bytes) {
    std::string text;
    // Rounds up to whole groups of four: 3 bytes give 4 characters, 4 bytes give 8, none give
    // none.
    text.resize((bytes.size() + 2) / 3 * 4);
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    char* out = text.data();
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes form 24 bits, read out six at a time: "Man" is 0x4D616E, values 19, 22, 5
        // and 46, hence "TWFu".
        const std::uint32_t v = (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
        *out++ = kAlphabet[(v >> 18) & 63];
        *out++ = kAlphabet[(v >> 12) & 63];
        *out++ = kAlphabet[(v >> 6) & 63];
        *out++ = kAlphabet[v & 63];
    }
    // One or two bytes are left, and missing ones count as zero bits: "M" becomes "TQ==" and "Ma"
    // becomes "TWE=". The second byte is read only if it exists.
    if (const std::size_t rest = bytes.size() - i; rest > 0) {
        std::uint32_t v = std::uint32_t{in[i]} << 16;
        if (rest == 2) v |= std::uint32_t{in[i + 1]} << 8;
        *out++ = kAlphabet[(v >> 18) & 63];
        *out++ = kAlphabet[(v >> 12) & 63];
        *out++ = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        *out++ = '=';
    }
    return text;
}

std::optional<std::string> Base64Decode(std::string_view text, std::string* error) {
    std::string bytes;
    if (!Base64DecodeInto(text, bytes, error)) return std::nullopt;
    return bytes;
}

bool Base64DecodeInto(std::string_view text, std::string& bytes, std::string* error) {
    // Besides refusing cut-off text, this ensures that non-empty text has at least four
    // characters, which the look at the second-last one and the group reads below rely on.
    if (text.size() % 4 != 0) {
        return SetError(error, "Base64 text length is not a multiple of 4"), false;
    }
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;

    bytes.resize(text.size() / 4 * 3 - padding);
    auto* out = reinterpret_cast<unsigned char*>(bytes.data());
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    // A padded last group is kept out of the loop, where its '=' would set the error bit.
    const std::size_t full = padding ? text.size() - 4 : text.size();
    std::uint32_t bad = 0;
    for (std::size_t i = 0; i < full; i += 4) {
        const std::uint32_t v = kShifted[0][in[i]] | kShifted[1][in[i + 1]] | kShifted[2][in[i + 2]] | kShifted[3][in[i + 3]];
        bad |= v;
        *out++ = static_cast<unsigned char>(v >> 16);
        *out++ = static_cast<unsigned char>(v >> 8);
        *out++ = static_cast<unsigned char>(v);
    }
    // Checked once at the end: a bad character anywhere fails the whole text, and what was written is discarded.
    if (bad >> 24) return SetError(error, "Base64 text has a character outside the alphabet"), false;
    if (padding) {
        const std::size_t i = full;
        const int a = kDecode[in[i]], b = kDecode[in[i + 1]];
        const int c = padding == 1 ? kDecode[in[i + 2]] : 0;
        // -1 has all its bits set, so the OR is negative exactly when one of the lookups failed.
        // This also refuses "Q===", whose second character is '='.
        if ((a | b | c) < 0) return SetError(error, "Base64 text has bad padding or a character outside the alphabet"), false;
        const std::uint32_t v = (std::uint32_t(a) << 18) | (std::uint32_t(b) << 12) | (std::uint32_t(c) << 6);
        *out++ = static_cast<unsigned char>(v >> 16);
        if (padding == 1) *out++ = static_cast<unsigned char>(v >> 8);
    }
    return true;
}

}  // namespace wire
