#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "engine/net/HttpClient.h"
#include "wire/Cipher.h"
#include "wire/Json.h"

namespace {

using namespace enginenet_test;

engine::net::HttpOptions Options(double total_timeout_s, std::size_t max_body_bytes, std::string ca = {}) {
    engine::net::HttpOptions options;
    options.connect_timeout_s = 2;
    options.total_timeout_s = total_timeout_s;
    options.max_body_bytes = max_body_bytes;
    options.extra_ca_file = std::move(ca);
    return options;
}
using engine::net::FilePart;
using engine::net::HttpClient;
using engine::net::HttpOptions;
using engine::net::HttpResponse;

class HttpClientTest : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        server = StartNode("http_server.js", {}, &error);
        ASSERT_TRUE(server) << error;
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(server->port) + path; }

    // Sends one request through `http` and polls until its callback has run.
    static std::optional<HttpResponse> Wait(HttpClient& http, const std::function<void(HttpClient::Callback)>& send) {
        std::optional<HttpResponse> result;
        send([&](const HttpResponse& r) { result = r; });
        PollUntil([&] { http.Poll(); }, [&] { return result.has_value(); }, 15s);
        return result;
    }

    std::optional<NodeServer> server;
};

TEST_F(HttpClientTest, GetReturnsStatusAndBodyForAnyStatus) {
    HttpClient http;
    auto ok = Wait(http, [&](auto done) { http.Get(Url("/text"), done); });
    ASSERT_TRUE(ok);
    EXPECT_TRUE(ok->Ok());
    EXPECT_EQ(ok->status, 200);
    EXPECT_EQ(ok->body, "hello");

    auto missing = Wait(http, [&](auto done) { http.Get(Url("/status/404"), done); });
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->error.empty()) << "an answer arrived, so it is not an error";
    EXPECT_EQ(missing->status, 404);
    EXPECT_FALSE(missing->Ok());
    EXPECT_EQ(http.Pending(), 0u);
}

TEST_F(HttpClientTest, FormPostEncodesFieldsInOrder) {
    HttpClient http;
    auto r = Wait(http, [&](auto done) {
        http.PostForm(Url("/echo"), {{"zeta", "a b&c=d"}, {"method", "post"}, {"uni", "é♠"}, {"empty", ""}}, done);
    });
    ASSERT_TRUE(r && r->Ok()) << (r ? r->error : "no answer");
    const auto echo = nlohmann::json::parse(r->body);
    EXPECT_EQ(echo["method"], "POST");
    EXPECT_EQ(echo["contentType"], "application/x-www-form-urlencoded");
    EXPECT_EQ(wire::Base64Decode(echo["body"].get<std::string>()), "zeta=a%20b%26c%3Dd&method=post&uni=%C3%A9%E2%99%A0&empty=");
}

TEST_F(HttpClientTest, MultipartPostCarriesFieldsAndTheFile) {
    TempDir dir;
    const auto path = dir.Path() / "avatar.png";
    std::ofstream(path, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n", 8) << "pixels";
    HttpClient http;
    for (bool from_disk : {true, false}) {
        FilePart file;
        file.field = "file";
        file.filename = "pic.png";
        file.content_type = "image/png";
        if (from_disk) file.path = path.string();
        else file.data = std::string("\x89PNG\r\n\x1a\n", 8) + "pixels";
        auto r = Wait(http, [&](auto done) { http.PostMultipart(Url("/echo"), {{"uid", "42"}}, file, done); });
        ASSERT_TRUE(r && r->Ok()) << (r ? r->error : "no answer");
        const auto echo = nlohmann::json::parse(r->body);
        EXPECT_EQ(echo["contentType"].get<std::string>().rfind("multipart/form-data; boundary=", 0), 0u);
        const std::string body = wire::Base64Decode(echo["body"].get<std::string>()).value_or("");
        const auto uid = body.find("Content-Disposition: form-data; name=\"uid\"\r\n\r\n42\r\n");
        const auto part = body.find("Content-Disposition: form-data; name=\"file\"; filename=\"pic.png\"\r\n"
                                    "Content-Type: image/png\r\n\r\n\x89PNG\r\n\x1a\npixels\r\n");
        EXPECT_NE(uid, std::string::npos) << body;
        EXPECT_NE(part, std::string::npos) << body;
        EXPECT_LT(uid, part) << "fields come before the file";
    }
    FilePart missing;
    missing.path = (dir.Path() / "nope.png").string();
    auto r = Wait(http, [&](auto done) { http.PostMultipart(Url("/echo"), {}, missing, done); });
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->error.empty());
}

TEST_F(HttpClientTest, TimeOutsRefusalsAndOversizedBodiesAreErrors) {
    HttpClient http(Options(0.3, 1000));
    auto slow = Wait(http, [&](auto done) { http.Get(Url("/slow"), done); });
    ASSERT_TRUE(slow);
    EXPECT_FALSE(slow->error.empty());
    EXPECT_EQ(slow->status, 0);

    auto refused = Wait(http, [&](auto done) { http.Get("http://127.0.0.1:" + std::to_string(UnusedPort()) + "/", done); });
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->error.empty());

    auto fits = Wait(http, [&](auto done) { http.Get(Url("/big?n=1000"), done); });
    ASSERT_TRUE(fits && fits->Ok());
    EXPECT_EQ(fits->body.size(), 1000u);
    auto big = Wait(http, [&](auto done) { http.Get(Url("/big?n=1001"), done); });
    ASSERT_TRUE(big);
    EXPECT_NE(big->error.find("exceeds"), std::string::npos) << big->error;
    EXPECT_TRUE(big->body.empty());

    for (const char* bad : {"ftp://127.0.0.1/", "file:///etc/passwd", "not a url"}) {
        auto r = Wait(http, [&](auto done) { http.Get(bad, done); });
        ASSERT_TRUE(r) << bad;
        EXPECT_FALSE(r->error.empty()) << bad;
    }
}

TEST_F(HttpClientTest, CancelledAndDestroyedRequestsNeverCallBack) {
    int calls = 0;
    {
        HttpClient http;
        const auto cancelled = http.Get(Url("/slow"), [&](const HttpResponse&) { ++calls; });
        http.Get(Url("/slow"), [&](const HttpResponse&) { ++calls; });   // still running at destruction
        http.Cancel(cancelled);
        std::optional<HttpResponse> later;
        http.Get(Url("/text"), [&](const HttpResponse& r) { later = r; });
        ASSERT_TRUE(PollUntil([&] { http.Poll(); }, [&] { return later.has_value(); }));
        EXPECT_EQ(http.Pending(), 1u);
    }
    EXPECT_EQ(calls, 0);
}

TEST(HttpClientTls, VerifiesTheCertificateAndTheHostName) {
    TempDir dir;
    auto good = MakeCertificate(dir.Path(), "localhost", "DNS:localhost,IP:127.0.0.1");
    auto wrong = MakeCertificate(dir.Path(), "wrong.example", "DNS:wrong.example");
    ASSERT_TRUE(good && wrong);
    std::string error;
    auto server = StartNode("http_server.js", {"--cert", good->cert, "--key", good->key}, &error);
    auto wrong_server = StartNode("http_server.js", {"--cert", wrong->cert, "--key", wrong->key}, &error);
    ASSERT_TRUE(server && wrong_server) << error;

    auto get = [](HttpClient& http, const std::string& url) {
        std::optional<HttpResponse> result;
        http.Get(url, [&](const HttpResponse& r) { result = r; });
        PollUntil([&] { http.Poll(); }, [&] { return result.has_value(); }, 15s);
        return result.value_or(HttpResponse{0, {}, "no callback"});
    };
    HttpClient trusting(Options(10, 1 << 20, good->cert));
    const HttpResponse ok = get(trusting, "https://127.0.0.1:" + std::to_string(server->port) + "/text");
    EXPECT_TRUE(ok.Ok()) << ok.error;
    EXPECT_EQ(ok.body, "hello");

    HttpClient plain;
    EXPECT_FALSE(get(plain, "https://127.0.0.1:" + std::to_string(server->port) + "/text").error.empty());

    HttpClient trusting_wrong(Options(10, 1 << 20, wrong->cert));
    EXPECT_FALSE(get(trusting_wrong, "https://127.0.0.1:" + std::to_string(wrong_server->port) + "/text").error.empty());
}

// Redirects: an https start stays on https (no downgrade to plain http), and a chain longer than the
// cap fails instead of being followed.
TEST(HttpClientTls, RedirectsNeverLeaveHttpsAndAreCapped) {
    TempDir dir;
    auto cert = MakeCertificate(dir.Path(), "localhost", "DNS:localhost,IP:127.0.0.1");
    ASSERT_TRUE(cert);
    std::string error;
    auto secure = StartNode("http_server.js", {"--cert", cert->cert, "--key", cert->key}, &error);
    auto plain = StartNode("http_server.js", {}, &error);
    ASSERT_TRUE(secure && plain) << error;
    const std::string https = "https://127.0.0.1:" + std::to_string(secure->port);
    const std::string http_url = "http://127.0.0.1:" + std::to_string(plain->port);
    auto get = [](HttpClient& http, const std::string& url) {
        std::optional<HttpResponse> result;
        http.Get(url, [&](const HttpResponse& r) { result = r; });
        PollUntil([&] { http.Poll(); }, [&] { return result.has_value(); }, 15s);
        return result.value_or(HttpResponse{0, {}, "no callback"});
    };
    HttpClient client(Options(10, 1 << 20, cert->cert));
    const HttpResponse same = get(client, https + "/redirect?to=" + https + "/text");
    EXPECT_TRUE(same.Ok()) << same.error;
    EXPECT_EQ(same.body, "hello");
    const HttpResponse down = get(client, https + "/redirect?to=" + http_url + "/text");
    EXPECT_FALSE(down.error.empty()) << "followed a redirect from https to http";
    EXPECT_NE(down.body, "hello");
    const HttpResponse up = get(client, http_url + "/redirect?to=" + https + "/text");
    EXPECT_TRUE(up.Ok()) << up.error;
    EXPECT_TRUE(get(client, http_url + "/hops/5").Ok());
    const HttpResponse long_chain = get(client, http_url + "/hops/6");
    EXPECT_FALSE(long_chain.Ok());
    EXPECT_NE(long_chain.body, "hello");
}

}  // namespace
