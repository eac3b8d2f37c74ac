/*
 * Checks the cipher and the Base64 functions through their public calls: accepted key and IV
 * lengths, round trips, a known ciphertext, refusals, copies and moves. The cipher tests build
 * their objects with MakeCipher, which falls back to the local default key and IV. Encrypt gives
 * Base64 text and Decrypt takes it back. A refusal is an empty result, and the refusal tests also
 * look for a reason in the error string.
 */
#include <string>

#include <gtest/gtest.h>

#include "wire/Cipher.h"
#include "wire/LocalDefaults.h"

namespace {

// Pass only a key and IV that Create accepts: EXPECT_TRUE records a failure but does not stop, and
// the result is dereferenced next.
wire::Cipher MakeCipher(std::string_view key = wire::kDefaultKey, std::string_view iv = wire::kDefaultIv) {
    std::string error;
    auto cipher = wire::Cipher::Create(key, iv, &error);
    EXPECT_TRUE(cipher) << error;
    return std::move(*cipher);
}

TEST(Cipher, KeyLengthSelectsAesSizeAndBadKeysAreRefusedWithAReason) {
    // The characters are the key bytes themselves: 16, 24 and 32 of them give 128, 192 and 256
    // bits.
    EXPECT_EQ(MakeCipher("0123456789abcdef").KeyBits(), 128);
    EXPECT_EQ(MakeCipher("0123456789abcdef01234567").KeyBits(), 192);
    EXPECT_EQ(MakeCipher().KeyBits(), 256);

    // Lengths are counted in bytes. The last key looks like 16 characters, but its final letter
    // takes two bytes in UTF-8, which makes 17, so it is refused like the other 17-byte key.
    const std::pair<std::string_view, std::string_view> bad[] = {
        {"", wire::kDefaultIv}, {"short", wire::kDefaultIv}, {"0123456789abcdef0", wire::kDefaultIv},
        {wire::kDefaultKey, ""}, {wire::kDefaultKey, "0123456789abcde"}, {wire::kDefaultKey, "0123456789abcdef0"},
        {"0123456789abcde\xc3\xa9", wire::kDefaultIv}};
    for (auto [key, iv] : bad) {
        std::string error;
        EXPECT_FALSE(wire::Cipher::Create(key, iv, &error)) << key << " / " << iv;
        EXPECT_FALSE(error.empty());
    }
}

TEST(Cipher, RoundTripsUnicodeTextAndIsDeterministic) {
    wire::Cipher cipher = MakeCipher();
    const std::string texts[] = {
        "a", "0123456789abcdef" /* exactly one block: padding adds a whole block */,
        R"({"en":"chat","data":{"msg":"héllo \"wörld\" ♠♥♦♣ 日本語 🂡"}})", std::string(5000, 'x')};
    for (const auto& text : texts) {
        auto first = cipher.Encrypt(text);
        auto second = cipher.Encrypt(text);
        ASSERT_TRUE(first && second);
        EXPECT_EQ(*first, *second) << "a fixed IV gives the same ciphertext every time";
        // Padded Base64 writes four characters for each group of up to three bytes. The one-byte
        // text becomes one 16-byte block and then 24 characters.
        EXPECT_EQ(first->size() % 4, 0u);
        auto plain = cipher.Decrypt(*first);
        ASSERT_TRUE(plain);
        EXPECT_EQ(*plain, text);
    }
    // A second cipher object made from the same key and IV does the encrypting, so decryption
    // cannot depend on state left by an earlier call.
    EXPECT_EQ(*cipher.Decrypt(*MakeCipher().Encrypt("0123456789abcdef")), "0123456789abcdef");
}

TEST(Cipher, MatchesKnownCiphertext) {
    // `printf 'hello' | openssl enc -aes-128-cbc -K 30313233343536373839616263646566
    //  -iv 66656463626139383736353433323130 -base64`
    wire::Cipher cipher = MakeCipher("0123456789abcdef", "fedcba9876543210");
    // The five bytes are padded to one 16-byte block, hence 24 characters of Base64.
    auto text = cipher.Encrypt("hello");
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "e+3OsGVfOJQQaXifNkYgkQ==");
}

TEST(Cipher, RefusesEmptyInputBadBase64BadLengthAndWrongKey) {
    wire::Cipher cipher = MakeCipher();
    std::string error;
    EXPECT_FALSE(cipher.Encrypt("", &error));
    EXPECT_NE(error.find("plainText"), std::string::npos);
    EXPECT_FALSE(cipher.Decrypt("", &error));
    EXPECT_NE(error.find("cipherText"), std::string::npos);

    // The 14-byte message fills one block, so good has 24 characters. Apart from the first case,
    // the altered texts keep a length that is a multiple of 4, so the length rule is not what
    // refuses them.
    const std::string good = *cipher.Encrypt(R"({"en":"login"})");
    const std::string bad[] = {
        good.substr(1),            // length not a multiple of 4
        "!" + good.substr(1),      // character outside the alphabet
        good.substr(0, good.size() - 4) + "A===",   // bad padding
        "QUJD",                    // valid Base64, 3 bytes: not whole blocks
        wire::Base64Encode(std::string(16, 'z')),   // one block that does not decrypt to valid padding
        " " + good.substr(0, good.size() - 1),      // whitespace is not skipped
    };
    for (const auto& text : bad) {
        // Clearing the string makes each case supply its own reason instead of passing on the
        // previous one.
        error.clear();
        EXPECT_FALSE(cipher.Decrypt(text, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
    // This key has a valid length, so Create accepts it and the failure comes from decrypting. A
    // wrong key can produce valid padding by chance, about once in 256; the fixed key, IV and text
    // keep this result repeatable.
    wire::Cipher other = MakeCipher("SpadesLocalPlayKey-0123456789abd");
    EXPECT_FALSE(other.Decrypt(good, &error)) << "a wrong key shows as bad padding";
}

TEST(Cipher, CopiesAndMovesKeepWorking) {
    wire::Cipher cipher = MakeCipher();
    wire::Cipher copy = cipher;
    EXPECT_EQ(*copy.Encrypt("x"), *cipher.Encrypt("x"));
    wire::Cipher moved = std::move(cipher);
    // The copy is used after its source was moved from, so it must not depend on what the source
    // held.
    EXPECT_EQ(*moved.Decrypt(*copy.Encrypt("x")), "x");
    std::string error;
    EXPECT_FALSE(cipher.Encrypt("x", &error));   // NOLINT(bugprone-use-after-move): a moved-from cipher refuses
    EXPECT_FALSE(error.empty());
}

TEST(Base64, EncodesAndDecodesRfc4648Vectors) {
    // The lengths cover all three remainders of a division by 3, which give no, two or one padding
    // character. The explicit length 4 keeps the zero byte, where a plain literal would end the
    // view.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string_view("\xff\xfe\x00\x80", 4), "//4AgA=="}};
    for (auto [bytes, text] : cases) {
        EXPECT_EQ(wire::Base64Encode(bytes), text);
        auto decoded = wire::Base64Decode(text);
        ASSERT_TRUE(decoded) << text;
        EXPECT_EQ(*decoded, bytes);
    }
}

TEST(Base64, RejectsMalformedText) {
    // The last two texts have a length that is a multiple of 4 and place the bad character at
    // index 15 and 20, so checking only the first groups would not find it.
    const std::string_view bad[] = {"Z", "Zg=", "Zg===", "====", "Z===", "Zg=a", "Z=g=", "Zm9v\n", "Zm 9",
                                    "Zm9-", "Zm9_", "Zg==Zg==", std::string_view("Zm\0v", 4),
                                    "Zm9vYmFyZm9vYmF!Zm9v", "Zm9vYmFyZm9vYmFyZm9v*A=="};
    for (auto text : bad) {
        std::string error;
        EXPECT_FALSE(wire::Base64Decode(text, &error)) << text;
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
