/*
 * Runs HttpClient against local servers and checks what its callbacks receive. Requests are
 * started with Get, PostForm or PostMultipart, and results come back while the test calls Poll, so
 * each test polls until its callback has stored a response or a limit is reached. An HTTP status
 * such as 404 is an answer, while an error text means that no usable answer came. The first tests
 * use a Node script as the server; the later ones use a scripted server that replies with raw
 * bytes, which allows broken replies and exact counts of requests and connections.
 */
#include <atomic>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "engine/net/HttpClient.h"
#include "wire/Cipher.h"
#include "wire/Json.h"

namespace {

using namespace enginenet_test;

// Builds client options from the limits that tests vary. The connect time-out is fixed at 2 s, and
// a test that needs another one sets it afterwards. The optional file is an extra certificate to
// trust for https.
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

// Starts a server of its own for each test, so no state carries over from one test to the next.
class HttpClientTest : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        server = StartNode("http_server.js", {}, &error);
        // A fatal failure here makes the test framework skip the test body, so the tests can use
        // server without checking it again.
        ASSERT_TRUE(server) << error;
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(server->port) + path; }

    // Sends one request through `http` and polls until its callback has run.
    static std::optional<HttpResponse> Wait(HttpClient& http, const std::function<void(HttpClient::Callback)>& send) {
        // Stays empty if no callback comes within 15 s. A failed request does give a response,
        // with its error set, so callers check for a result first and for its error after that.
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
    // Ok() is stricter than an empty error: a 404 arrives without an error and is still not Ok.
    EXPECT_FALSE(missing->Ok());
    // Requests that have called back no longer count as pending.
    EXPECT_EQ(http.Pending(), 0u);
}

TEST_F(HttpClientTest, FormPostEncodesFieldsInOrder) {
    HttpClient http;
    auto r = Wait(http, [&](auto done) {
        // The keys are not in alphabetical order, so a client that sorted them would fail. The
        // values cover reserved characters, a space, text outside ASCII and an empty string.
        http.PostForm(Url("/echo"), {{"zeta", "a b&c=d"}, {"method", "post"}, {"uni", "é♠"}, {"empty", ""}}, done);
    });
    ASSERT_TRUE(r && r->Ok()) << (r ? r->error : "no answer");
    const auto echo = nlohmann::json::parse(r->body);
    EXPECT_EQ(echo["method"], "POST");
    EXPECT_EQ(echo["contentType"], "application/x-www-form-urlencoded");
    // The server returns the body in Base64, so the exact bytes can be compared. A space must be
    // sent as %20 and not as a plus sign, and non-ASCII text as its UTF-8 bytes.
    EXPECT_EQ(wire::Base64Decode(echo["body"].get<std::string>()), "zeta=a%20b%26c%3Dd&method=post&uni=%C3%A9%E2%99%A0&empty=");
}

TEST_F(HttpClientTest, MultipartPostCarriesFieldsAndTheFile) {
    TempDir dir;
    const auto path = dir.Path() / "avatar.png";
    // Binary mode keeps the line-end bytes of the signature unchanged. The stream is a temporary,
    // so the file is flushed and closed at the end of this statement, before the upload reads it.
    std::ofstream(path, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n", 8) << "pixels";
    HttpClient http;
    // A file read from disk and one held in memory must produce the same request body.
    for (bool from_disk : {true, false}) {
        FilePart file;
        file.field = "file";
        // Differs from the name on disk, avatar.png, so the check below shows that the sent name
        // comes from this field and not from the path.
        file.filename = "pic.png";
        file.content_type = "image/png";
        if (from_disk) file.path = path.string();
        else file.data = std::string("\x89PNG\r\n\x1a\n", 8) + "pixels";
        auto r = Wait(http, [&](auto done) { http.PostMultipart(Url("/echo"), {{"uid", "42"}}, file, done); });
        ASSERT_TRUE(r && r->Ok()) << (r ? r->error : "no answer");
        const auto echo = nlohmann::json::parse(r->body);
        // Only the start is compared, because the boundary that follows is up to the client.
        EXPECT_EQ(echo["contentType"].get<std::string>().rfind("multipart/form-data; boundary=", 0), 0u);
        const std::string body = wire::Base64Decode(echo["body"].get<std::string>()).value_or("");
        // The blank line ends the part's headers, so a match proves that the value 42 directly
        // follows them and is complete.
        const auto uid = body.find("Content-Disposition: form-data; name=\"uid\"\r\n\r\n42\r\n");
        const auto part = body.find("Content-Disposition: form-data; name=\"file\"; filename=\"pic.png\"\r\n"
                                    "Content-Type: image/png\r\n\r\n\x89PNG\r\n\x1a\npixels\r\n");
        EXPECT_NE(uid, std::string::npos) << body;
        EXPECT_NE(part, std::string::npos) << body;
        EXPECT_LT(uid, part) << "fields come before the file";
    }
    // A file that cannot be opened must be reported through the callback like other failures, not
    // by leaving the request without an answer.
    FilePart missing;
    missing.path = (dir.Path() / "nope.png").string();
    auto r = Wait(http, [&](auto done) { http.PostMultipart(Url("/echo"), {}, missing, done); });
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->error.empty());
}

TEST_F(HttpClientTest, TimeOutsRefusalsAndOversizedBodiesAreErrors) {
    // The 0.3 s limit is for the slow request and the 1000-byte cap for the two big ones.
    HttpClient http(Options(0.3, 1000));
    auto slow = Wait(http, [&](auto done) { http.Get(Url("/slow"), done); });
    ASSERT_TRUE(slow);
    EXPECT_FALSE(slow->error.empty());
    // Status 0 goes with a request that got no answer.
    EXPECT_EQ(slow->status, 0);

    auto refused = Wait(http, [&](auto done) { http.Get("http://127.0.0.1:" + std::to_string(UnusedPort()) + "/", done); });
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->error.empty());

    // The cap is inclusive: a body of exactly 1000 bytes arrives whole, and one more byte turns
    // the request into an error.
    auto fits = Wait(http, [&](auto done) { http.Get(Url("/big?n=1000"), done); });
    ASSERT_TRUE(fits && fits->Ok());
    EXPECT_EQ(fits->body.size(), 1000u);
    auto big = Wait(http, [&](auto done) { http.Get(Url("/big?n=1001"), done); });
    ASSERT_TRUE(big);
    EXPECT_NE(big->error.find("exceeds"), std::string::npos) << big->error;
    // The part of the body that was read before the cap was hit is not handed over.
    EXPECT_TRUE(big->body.empty());

    // Addresses that are not http or https, or cannot be parsed, still end in a callback with an
    // error, so a caller needs only one place to handle failure.
    for (const char* bad : {"ftp://127.0.0.1/", "file:///etc/passwd", "not a url"}) {
        auto r = Wait(http, [&](auto done) { http.Get(bad, done); });
        ASSERT_TRUE(r) << bad;
        EXPECT_FALSE(r->error.empty()) << bad;
    }
}

TEST_F(HttpClientTest, CancelledAndDestroyedRequestsNeverCallBack) {
    int calls = 0;
    {
        // The inner block ends the client's life while a request is still running, and calls is
        // checked only after that.
        HttpClient http;
        const auto cancelled = http.Get(Url("/slow"), [&](const HttpResponse&) { ++calls; });
        http.Get(Url("/slow"), [&](const HttpResponse&) { ++calls; });   // still running at destruction
        http.Cancel(cancelled);
        std::optional<HttpResponse> later;
        http.Get(Url("/text"), [&](const HttpResponse& r) { later = r; });
        // Waiting for a quick request makes the client poll for a while after the cancel, which
        // gives a wrong callback the chance to show.
        ASSERT_TRUE(PollUntil([&] { http.Poll(); }, [&] { return later.has_value(); }));
        // Only the uncancelled slow request is left; the cancelled one no longer counts.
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

    // Turns a missing callback into a response with an error text, so a check for success fails
    // with a readable message.
    auto get = [](HttpClient& http, const std::string& url) {
        std::optional<HttpResponse> result;
        http.Get(url, [&](const HttpResponse& r) { result = r; });
        PollUntil([&] { http.Poll(); }, [&] { return result.has_value(); }, 15s);
        return result.value_or(HttpResponse{0, {}, "no callback"});
    };
    // The test's own certificate is passed as the extra trusted file, which is what lets this
    // connection succeed.
    HttpClient trusting(Options(10, 1 << 20, good->cert));
    const HttpResponse ok = get(trusting, "https://127.0.0.1:" + std::to_string(server->port) + "/text");
    EXPECT_TRUE(ok.Ok()) << ok.error;
    EXPECT_EQ(ok.body, "hello");

    // Same server, but the client was not told to trust its certificate, so the request must fail.
    HttpClient plain;
    EXPECT_FALSE(get(plain, "https://127.0.0.1:" + std::to_string(server->port) + "/text").error.empty());

    // Here the certificate is trusted, which leaves the host name as the reason to refuse: it
    // covers wrong.example and the request goes to 127.0.0.1.
    HttpClient trusting_wrong(Options(10, 1 << 20, wrong->cert));
    EXPECT_FALSE(get(trusting_wrong, "https://127.0.0.1:" + std::to_string(wrong_server->port) + "/text").error.empty());
}

// The connect time-out covers the TLS handshake: a listener that takes the connection and never
// answers ends the request at the connect time-out, long before the total one.
TEST(HttpClientTls, TheConnectTimeOutCoversTheHandshake) {
    SilentListener silent;
    // The total limit of 60 s is longer than the 15 s this test waits, so only the connect
    // time-out can end the request in time.
    HttpOptions options = Options(60, 1 << 20);
    options.connect_timeout_s = 0.3;
    HttpClient http(options);
    std::optional<HttpResponse> result;
    http.Get("https://127.0.0.1:" + std::to_string(silent.Port()) + "/", [&](const HttpResponse& r) { result = r; });
    ASSERT_TRUE(PollUntil([&] { http.Poll(); }, [&] { return result.has_value(); }, 15s));
    EXPECT_NE(result->error.find("timed out connecting"), std::string::npos) << result->error;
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
    // The client trusts the secure server, so a refused redirect below cannot be put down to its
    // certificate.
    HttpClient client(Options(10, 1 << 20, cert->cert));
    const HttpResponse same = get(client, https + "/redirect?to=" + https + "/text");
    EXPECT_TRUE(same.Ok()) << same.error;
    EXPECT_EQ(same.body, "hello");
    // The target would answer with "hello" if it were asked, so both the error and the missing
    // body show that the redirect was not followed.
    const HttpResponse down = get(client, https + "/redirect?to=" + http_url + "/text");
    EXPECT_FALSE(down.error.empty()) << "followed a redirect from https to http";
    EXPECT_NE(down.body, "hello");
    // Going from http up to https is allowed; only the step down is refused.
    const HttpResponse up = get(client, http_url + "/redirect?to=" + https + "/text");
    EXPECT_TRUE(up.Ok()) << up.error;
    // Five hops still arrive and six do not, which pins the cap from both sides.
    EXPECT_TRUE(get(client, http_url + "/hops/5").Ok());
    const HttpResponse long_chain = get(client, http_url + "/hops/6");
    EXPECT_FALSE(long_chain.Ok());
    EXPECT_NE(long_chain.body, "hello");
}

// Answers from a server that misbehaves end the request with an error that says what went wrong, and
// answers that are unusual but sound still arrive. Each case is a reply of raw bytes.
TEST(HttpClientHostile, BadAnswersEndWithAClearErrorAndSoundOnesArrive) {
    // Each case sets either error or body and leaves the other null; the loop below uses error to
    // decide which checks to make.
    struct Case {
        const char* name;
        ScriptedHttpServer::Reply reply;
        const char* error;   // part of the expected error; nullptr: an answer with `body`
        const char* body;
    };
    // 100 KB in a single header line, with a body of just two bytes, so only the size of the
    // headers can cause the error.
    const std::string big_header = "X-Big: " + std::string(100 * 1024, 'a') + "\r\n";
    // Chunk sizes are hexadecimal, so 64 means 100 bytes. No chunk is over the 1000-byte cap by
    // itself; the client has to add them up as they arrive, since a chunked reply declares no
    // total.
    const std::string many_chunks = [] {
        std::string chunks;
        for (int i = 0; i < 11; ++i) chunks += "64\r\n" + std::string(100, 'x') + "\r\n";   // 1,100 bytes
        return chunks + "0\r\n\r\n";
    }();
    const std::vector<Case> cases = {
        {"cut short", {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort"}, "cut short", nullptr},
        {"cut inside a chunk", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel"}, "cut short", nullptr},
        {"bad chunk size", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n"}, "malformed", nullptr},
        {"not HTTP", {"SSH-2.0-OpenSSH\r\n\r\n"}, "malformed", nullptr},
        {"closed without a word", {""}, "without an answer", nullptr},
        {"huge headers", {"HTTP/1.1 200 OK\r\n" + big_header + "Content-Length: 2\r\n\r\nok"}, "headers", nullptr},
        {"declared body over the cap", {"HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + std::string(5000, 'x')}, "exceeds 1000 bytes", nullptr},
        {"chunked body over the cap", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + many_chunks}, "exceeds 1000 bytes", nullptr},
        {"no answer at all", {"", true, true}, "timed out", nullptr},
        {"headers then silence", {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nab", true, true}, "timed out", nullptr},
        {"trickled slower than the time-out", {"HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\n" + std::string(40, 'x'), true, false, 50ms}, "timed out", nullptr},
        {"body until the connection closes", {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nuntil the end"}, nullptr, "until the end"},
        {"chunked with a trailer", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\nX-T: 1\r\n\r\n"}, nullptr, "abcde"},
        {"100 Continue first", {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}, nullptr, "ok"},
        {"HTTP/1.0", {"HTTP/1.0 200 OK\r\n\r\nold"}, nullptr, "old"},
    };
    for (const Case& c : cases) {
        // Each case gets a new server and a new client, so a connection spoiled by one reply
        // cannot affect the next.
        ScriptedHttpServer server([&](const ScriptedHttpServer::Request&) { return c.reply; });
        ASSERT_NE(server.Port(), 0);
        // These limits belong to the table: 1000 appears in the expected error texts, and the
        // silent replies have to run into the 1 s total.
        HttpClient http(Options(1.0, 1000));
        std::optional<HttpResponse> result;
        http.Get(server.Url("/x"), [&](const HttpResponse& r) { result = r; });
        ASSERT_TRUE(PollUntil([&] { http.Poll(); }, [&] { return result.has_value(); }, 15s)) << c.name;
        if (c.error) {
            EXPECT_NE(result->error.find(c.error), std::string::npos) << c.name << ": " << result->error;
            // Holds even where a 200 status line and part of the body had already come in: a
            // failed request reports neither of them.
            EXPECT_EQ(result->status, 0) << c.name;
            EXPECT_TRUE(result->body.empty()) << c.name;
        } else {
            EXPECT_TRUE(result->Ok()) << c.name << ": " << result->error;
            EXPECT_EQ(result->body, c.body) << c.name;
        }
    }
}

// What a redirect does to a POST: 301, 302 and 303 go on as a GET without the body, 307 and 308 resend
// both. Relative Location headers resolve against the address that answered; a loop ends at the cap.
TEST(HttpClientHostile, RedirectsKeepOrDropTheMethodAndEndLoops) {
    ScriptedHttpServer server([](const ScriptedHttpServer::Request& r) -> ScriptedHttpServer::Reply {
        if (r.target.rfind("/r/", 0) == 0) {
            // For /r/301/x, the three characters from index 3 are the status, 301. The Location
            // climbs from /r/301/ two levels to the root, giving /echo?q=1, so a client that
            // resolved it wrongly would miss the echo.
            return {"HTTP/1.1 " + r.target.substr(3, 3) + " Moved\r\nLocation: ../../echo?q=1\r\nContent-Length: 0\r\n\r\n", false};
        }
        if (r.target == "/loop") return {"HTTP/1.1 302 Found\r\nLocation: /loop\r\nContent-Length: 0\r\n\r\n", false};
        // Sends back what the server received. A GET has an empty body, so its echo ends with the
        // space after the target, as the expected texts do.
        const std::string echo = r.method + " " + r.target + " " + r.body;
        return {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(echo.size()) + "\r\n\r\n" + echo, false};
    });
    ASSERT_NE(server.Port(), 0);
    HttpClient http(Options(10, 1 << 20));
    const auto post = [&](const std::string& path) {
        std::optional<HttpResponse> result;
        http.PostForm(server.Url(path), {{"a", "1"}}, [&](const HttpResponse& r) { result = r; });
        PollUntil([&] { http.Poll(); }, [&] { return result.has_value(); }, 15s);
        return result.value_or(HttpResponse{0, {}, "no callback"});
    };
    // Pairs each redirect status with the request that should reach the target after a POST of
    // a=1.
    const struct {
        const char* status;
        const char* echo;
    } cases[] = {{"301", "GET /echo?q=1 "}, {"302", "GET /echo?q=1 "}, {"303", "GET /echo?q=1 "},
                 {"307", "POST /echo?q=1 a=1"}, {"308", "POST /echo?q=1 a=1"}};
    for (const auto& c : cases) {
        const HttpResponse r = post(std::string("/r/") + c.status + "/x");
        EXPECT_TRUE(r.Ok()) << c.status << ": " << r.error;
        EXPECT_EQ(r.body, c.echo) << c.status;
    }
    // A copy taken before the loop request, so its size can serve as the base for the count at the
    // end.
    const auto requests = server.Requests();
    for (const auto& request : requests) {
        // The client only posts in this test, so a GET in the list must be the follow-up of a
        // redirect.
        if (request.method == "GET") {
            EXPECT_EQ(request.head.find("Content-Length"), std::string::npos) << "a GET after a redirect carries no body";
        }
    }
    const HttpResponse loop = post("/loop");
    EXPECT_FALSE(loop.Ok());
    EXPECT_NE(loop.error.find("redirects"), std::string::npos) << loop.error;
    // The error text alone would not show how often the client went round; the server's count
    // does.
    EXPECT_EQ(server.Requests().size(), requests.size() + 6) << "the first request and 5 redirects, no more";
}

// Requests to one host reuse an idle connection; when the server has closed it meanwhile, the request
// goes out again on a new connection instead of failing.
TEST(HttpClientHostile, IdleConnectionsAreReusedAndAClosedOneIsReplaced) {
    // Atomic, so that the handler can read it on a different thread from the one that sets it.
    std::atomic<bool> close_after{false};
    ScriptedHttpServer server([&](const ScriptedHttpServer::Request&) -> ScriptedHttpServer::Reply {
        // No "Connection: close": the client cannot know that the server closes.
        return {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", close_after.load()};
    });
    ASSERT_NE(server.Port(), 0);
    HttpClient http(Options(10, 1 << 20));
    const auto get = [&] {
        std::optional<HttpResponse> result;
        http.Get(server.Url("/x"), [&](const HttpResponse& r) { result = r; });
        PollUntil([&] { http.Poll(); }, [&] { return result.has_value(); }, 15s);
        return result.value_or(HttpResponse{0, {}, "no callback"});
    };
    // Each request ends before the next one starts, so the connection is idle in between and a
    // single one can serve all three.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(get().Ok());
    EXPECT_EQ(server.Accepted(), 1);
    // The server now closes after each answer without announcing it. The fourth request still goes
    // out on the open connection; the fifth and the sixth each find theirs closed, so 1 + 2 = 3
    // connections are accepted.
    close_after = true;
    for (int i = 0; i < 3; ++i) {
        const HttpResponse r = get();
        EXPECT_TRUE(r.Ok()) << r.error;
        EXPECT_EQ(r.body, "ok");
    }
    // Replacing a connection must not make the server see a request twice: six were made and six
    // arrived.
    EXPECT_EQ(server.Requests().size(), 6u);
    EXPECT_EQ(server.Accepted(), 3) << "the two requests that found their connection closed went out on new ones";
}

// Many requests to one host at once share at most six connections; the rest wait for one to be free.
TEST(HttpClientHostile, RequestsToOneHostShareAtMostSixConnections) {
    ScriptedHttpServer server([](const ScriptedHttpServer::Request&) -> ScriptedHttpServer::Reply {
        return {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", false, false, 2ms};   // slow enough to overlap
    });
    ASSERT_NE(server.Port(), 0);
    HttpClient http(Options(30, 1 << 20));
    int ok = 0;
    int answered = 0;
    // All 20 are started before the first poll in this test, so they compete for connections.
    for (int i = 0; i < 20; ++i) {
        http.Get(server.Url("/x"), [&](const HttpResponse& r) {
            // Adds 1 only for a correct answer. The separate count of answers lets the wait end
            // even if some requests fail, and the check on ok then tells.
            ok += r.Ok() && r.body == "ok";
            ++answered;
        });
    }
    ASSERT_TRUE(PollUntil([&] { http.Poll(); }, [&] { return answered == 20; }, 15s));
    EXPECT_EQ(ok, 20);
    // Exactly six: more would break the limit, and fewer would mean that requests waited although
    // another connection was allowed.
    EXPECT_EQ(server.Accepted(), 6);
    EXPECT_EQ(http.Pending(), 0u);
}

}  // namespace
