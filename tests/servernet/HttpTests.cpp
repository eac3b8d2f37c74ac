// The HTTP routes on the server's port: configuration, internet check, pictures, limits, keep-alive.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "TestPeers.h"
#include "server/net/ImageFiles.h"
#include "wire/Cipher.h"
#include "wire/LocalDefaults.h"

namespace servertest {
namespace {

namespace fs = std::filesystem;

// The keys are deliberately out of alphabetical order: sorted, PRIVATE_WAGER would come second and
// gameRulelink last. Tests that compare the whole body therefore also notice a server that
// reorders them.
nlohmann::ordered_json SampleConfig() {
    nlohmann::ordered_json config;
    config["IA"] = 1;
    config["gameRulelink"] = "http://127.0.0.1/rules";
    config["av"] = 1.5;
    config["STT"] = 30;
    config["PRIVATE_WAGER"] = {5, 10};
    return config;
}

TEST(Http, ConfigIsServedAsJsonInTheConfiguredOrder) {
    auto options = TestOptions();
    options.config = SampleConfig();
    RunningServer server(options);
    HttpClient http(server.Port());
    const auto reply = http.Get("/config");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200u);
    EXPECT_EQ(reply->content_type, "application/json");
    // Compared as text, not as parsed JSON, because parsing would hide a change in key order or
    // number format.
    EXPECT_EQ(reply->body,
              R"({"IA":1,"gameRulelink":"http://127.0.0.1/rules","av":1.5,"STT":30,"PRIVATE_WAGER":[5,10]})");
}

TEST(Http, EncryptedConfigIsOneBase64CiphertextOfTheSameJson) {
    auto options = TestOptions();
    options.config = SampleConfig();
    options.encryption = wire::Encryption::On;
    options.key = "0123456789abcdef";   // AES-128: the key size follows the key's length
    options.iv = std::string(wire::kDefaultIv);
    // The server gets a copy of the options, so the key and IV are still here for the check below.
    RunningServer server(options);
    HttpClient http(server.Port());
    const auto reply = http.Get("/config");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200u);
    // npos means that no character lies outside the Base64 alphabet, which rules out plain JSON
    // with its braces and quotes as well as line breaks.
    EXPECT_EQ(reply->body.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    auto cipher = wire::Cipher::Create(options.key, options.iv);
    ASSERT_TRUE(cipher);
    // Decrypting with an independently created cipher must give the compact dump of the same
    // config, so encryption wraps the plain reply's text and changes nothing in it.
    EXPECT_EQ(cipher->Decrypt(reply->body), SampleConfig().dump());
}

TEST(Http, PingAnswersOkAndConnectionsAreKeptAlive) {
    RunningServer server(TestOptions());
    HttpClient http(server.Port());
    // All three requests go through one HttpClient, which connects once in its constructor and
    // does not reconnect. A server that closed after a reply would fail the second round.
    for (int i = 0; i < 3; ++i) {
        const auto reply = http.Get("/ping");
        ASSERT_TRUE(reply) << "request " << i << " on the same connection";
        EXPECT_EQ(reply->status, 200u);
        EXPECT_EQ(reply->body, "ok");
        EXPECT_TRUE(reply->keep_alive);
    }
    const auto last = http.Exchange("GET /ping HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    ASSERT_TRUE(last);
    EXPECT_FALSE(last->keep_alive);
    // Exchange gives nullopt whether the write or the read fails, so it does not matter at which
    // of the two the closed connection shows.
    EXPECT_FALSE(http.Get("/ping", 2s)) << "the server closed the connection as asked";
}

TEST(Http, AnythingElseIsNotFound) {
    RunningServer server(TestOptions());
    // These are near misses of real routes: a longer name, a path below a route, a known path with
    // the wrong method, /images without its slash, and /socket.io as a plain GET without a
    // WebSocket upgrade.
    const char* requests[] = {
        "GET / HTTP/1.1",         "GET /pingx HTTP/1.1",    "GET /config/x HTTP/1.1", "POST /ping HTTP/1.1",
        "DELETE /config HTTP/1.1", "GET /images HTTP/1.1",  "GET /socket.io HTTP/1.1",
        "POST /images/uploadImage HTTP/1.1",
    };
    for (const char* line : requests) {
        HttpClient http(server.Port());
        // Content-Length: 0 completes the POST and DELETE requests at the blank line, so the
        // server has no body to wait for.
        const auto reply = http.Exchange(std::string(line) + "\r\nHost: x\r\nContent-Length: 0\r\n\r\n");
        ASSERT_TRUE(reply) << line;
        EXPECT_EQ(reply->status, 404u) << line;
    }
}

TEST(Http, OversizedRequestsGet413AndMalformedOnes400) {
    RunningServer server(TestOptions());
    {
        HttpClient http(server.Port());
        // The single header field is 65536 bytes long and is sent in one write, with the end of
        // the request included.
        const auto reply = http.Exchange("GET /ping HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(64 * 1024, 'a') + "\r\n\r\n");
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 413u);
    }
    {
        // A client still sending the rest of a refused request: the server reads and drops it before
        // closing, so the client's writes do not meet a reset and it reads the answer.
        HttpClient http(server.Port());
        const std::string header = std::string(20 * 1024, 'a');
        // Four pieces of 20 KiB make 80 KiB of header. With 100 ms after each of the first three,
        // the last piece leaves about 300 ms after the first, when the server may long have
        // decided to refuse.
        const auto reply = http.ExchangeSlowly(
            {"GET /ping HTTP/1.1\r\nHost: x\r\nX-Big: " + header, header, header, header + "\r\n\r\n"}, 100ms);
        ASSERT_TRUE(reply) << "the slow client's request or answer was cut";
        EXPECT_EQ(reply->status, 413u);
    }
    {
        HttpClient http(server.Port());
        // No body follows: the declared length of 100000 alone must bring the refusal. The answer
        // is 413 and not the 404 that a small POST to /ping gets.
        const auto reply = http.Exchange("POST /ping HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n");
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 413u);
    }
    {
        HttpClient http(server.Port());
        const auto reply = http.Exchange("GARBAGE\r\n\r\n");
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 400u);
    }
    // A fresh connection shows that the refusals above cost only their own connections and the
    // server still answers.
    HttpClient after(server.Port());
    const auto reply = after.Get("/ping");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200u);
}

// A data folder with pictures, a secret beside it and links that lead out.
class Images : public ::testing::Test {
protected:
    // The process id and the test's name keep parallel runs apart. Clearing the folder first
    // matters because a process id can come round again after a run that never reached TearDown.
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("servernet-images-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "images" / "sub");
        Write(root_ / "secret.png", "secret");
        Write(root_ / "images" / "ok.png", "\x89PNG png bytes");
        Write(root_ / "images" / "sub" / "photo.JPG", "jpeg bytes");
        Write(root_ / "images" / "a b.gif", "gif bytes");
        Write(root_ / "images" / "pic.webp", "webp bytes");
        Write(root_ / "images" / "pic.jpeg", "jpeg too");
        Write(root_ / "images" / "notes.txt", "text");
        Write(root_ / "images" / "big.png", std::string(2048, 'b'));
        // Both links resolve to the same secret: link.png directly, and up/secret.png by way of a
        // folder link back to root_. The target of inside.png is relative, so it resolves within
        // images.
        fs::create_symlink(root_ / "secret.png", root_ / "images" / "link.png");
        fs::create_directory_symlink(root_, root_ / "images" / "up");
        fs::create_symlink("ok.png", root_ / "images" / "inside.png");
    }
    // remove_all deletes symlinks themselves and does not follow them, so the link back to root_
    // causes no loop and /dev/zero is left alone.
    void TearDown() override { fs::remove_all(root_); }

    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // a server reads it. Binary mode keeps them unchanged.
    static void Write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

    server::SocketIoServerOptions Options() const {
        auto options = TestOptions();
        options.images_dir = root_ / "images";
        // The limit sits between the fixture's files: big.png has 2048 bytes and is over it, while
        // the others have a few bytes each.
        options.net.image_max_bytes = 1024;
        return options;
    }

    fs::path root_;
};

TEST_F(Images, PicturesAreServedWithTheirType) {
    struct Case {
        const char* target;
        const char* type;
        const char* body;
    };
    // Beyond the plain types, the table needs an extension matched without regard to case (.JPG),
    // a decoded %20, and a query string that plays no part in finding the file.
    const Case cases[] = {
        {"/images/ok.png", "image/png", "\x89PNG png bytes"},
        {"/images/sub/photo.JPG", "image/jpeg", "jpeg bytes"},
        {"/images/a%20b.gif", "image/gif", "gif bytes"},
        {"/images/pic.webp", "image/webp", "webp bytes"},
        {"/images/pic.jpeg", "image/jpeg", "jpeg too"},
        {"/images/inside.png", "image/png", "\x89PNG png bytes"},   // a link that stays inside
        {"/images/ok.png?v=3", "image/png", "\x89PNG png bytes"},
    };
    RunningServer server(Options());
    HttpClient http(server.Port());
    for (const Case& c : cases) {
        const auto reply = http.Get(c.target);
        ASSERT_TRUE(reply) << c.target;
        EXPECT_EQ(reply->status, 200u) << c.target;
        EXPECT_EQ(reply->content_type, c.type) << c.target;
        EXPECT_EQ(reply->body, c.body) << c.target;
    }
}

TEST_F(Images, PathsThatLeaveTheFolderOrAreNotPicturesGet404) {
    // Some targets only become dangerous after decoding: %2E%2E%2F turns into "../". Others must
    // be decoded just once: %252e gives the literal text %2e. "./ok.png" is refused although
    // ok.png exists, so dot segments are not resolved first.
    const char* targets[] = {
        "/images/../secret.png",
        "/images/%2e%2e/secret.png",
        "/images/%2E%2E%2Fsecret.png",
        "/images/..%2fsecret.png",
        "/images/sub/../../secret.png",
        "/images/sub/%2e%2e/%2e%2e/secret.png",
        "/images/./ok.png",
        "/images//etc/passwd",
        "/images/%2fetc%2fpasswd",
        "/images/link.png",          // a symlink to a file outside
        "/images/up/secret.png",     // through a directory symlink outside
        "/images/ok.png%00.txt",
        "/images/ok.png%00",
        "/images/..\\secret.png",
        "/images/%5c..%5csecret.png",
        "/images/%252e%252e/secret.png",
        "/images/%zz.png",
        "/images/%2",
        "/images/",
        "/images/sub",
        "/images/notes.txt",
        "/images/big.png",           // over the size limit
        "/images/missing.png",
    };
    RunningServer server(Options());
    for (const char* target : targets) {
        HttpClient http(server.Port());
        // Get puts the target into the request line as it stands, so the dots and escapes reach
        // the server unnormalised.
        const auto reply = http.Get(target);
        ASSERT_TRUE(reply) << target;
        EXPECT_EQ(reply->status, 404u) << target;
        // The word is the content of secret.png and also part of many targets, so an error page
        // that quoted the path would fail here too.
        EXPECT_EQ(reply->body.find("secret"), std::string::npos) << target;
    }
}

// A FIFO (or a device) named like a picture must neither block the server on open nor on read: it is
// refused before anything reads it, and the server keeps answering.
TEST_F(Images, SpecialFilesAreRefusedWithoutBlocking) {
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here. /dev/zero
    // opens at once but has no end, so it tests the read instead.
    ASSERT_EQ(::mkfifo((root_ / "images" / "pipe.png").c_str(), 0600), 0);
    fs::create_symlink("pipe.png", root_ / "images" / "to-pipe.png");
    fs::create_symlink("/dev/zero", root_ / "images" / "zero.png");
    std::string reason;
    server::ImageFiles files(root_ / "images", 1024);
    // Asked directly first, without a server, because the reason for a refusal is visible only
    // here; over HTTP each of these is just a 404.
    EXPECT_FALSE(files.Read("pipe.png", &reason));
    EXPECT_EQ(reason, "not a regular file");
    RunningServer server(Options());
    for (const char* target : {"/images/pipe.png", "/images/to-pipe.png", "/images/zero.png", "/images/pipe.png"}) {
        HttpClient http(server.Port());
        const auto reply = http.Get(target);
        ASSERT_TRUE(reply) << target;
        EXPECT_EQ(reply->status, 404u) << target;
    }
    HttpClient http(server.Port());
    const auto ping = http.Get("/ping");
    ASSERT_TRUE(ping);
    EXPECT_EQ(ping->status, 200u);
    // A real picture on the same connection as the ping shows that the picture route itself still
    // works, not only the server.
    const auto ok = http.Get("/images/ok.png");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->body, "\x89PNG png bytes");
}

}  // namespace
}  // namespace servertest
