// The upload route on the real transport: the session check answers later from another thread (as the
// store's thread does), the answer still reaches the request, and the connection stays usable.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/write.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "server/net/HttpRoutes.h"
#include "server/net/IoPool.h"
#include "server/net/SocketIoServer.h"
#include "server/profile/Upload.h"
#include "tests/support/TempDir.h"

namespace server::profile {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
using namespace std::chrono_literals;

std::string Be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// The boundary is written out here and again in Upload's content type; change both together.
std::string Form(const std::string& token, const std::string& bytes) {
    return "--b0undary\r\nContent-Disposition: form-data; name=\"token\"\r\n\r\n" + token +
           "\r\n--b0undary\r\nContent-Disposition: form-data; name=\"sampleFile\"; filename=\"x.png\"\r\n"
           "Content-Type: image/png\r\n\r\n" + bytes + "\r\n--b0undary--\r\n";
}

class Transport : public ::testing::Test {
protected:
    Transport() {
        SocketIoServerOptions options;
        options.host = "127.0.0.1";
        // Port 0 lets the system pick a free port, so the real number is known only after Start
        // and is read back through Port().
        options.port = 0;
        options.net.threads = 2;
        // The transport serves pictures from the same folder the upload route writes to, which is
        // what lets a test fetch its own upload.
        options.images_dir = dir.Path();
        transport = std::make_unique<SocketIoServer>(pool.Context(), options);
        UploadOptions upload;
        upload.pictures_dir = dir.Path();
        AddUploadRoute(transport->Routes(), upload, [this](std::string token, std::function<void(std::optional<std::string>)> done) {
            // Like the store's thread: later, elsewhere.
            std::lock_guard lock(mutex);
            // The token is copied and the callback moved into the thread, because both parameters
            // are gone by the time the sleep ends. The thread is kept in the list so that teardown
            // can join it.
            checkers.emplace_back([token, done = std::move(done)] {
                std::this_thread::sleep_for(20ms);
                done(token == "good" ? std::optional<std::string>("abcdef012345abcdef012345") : std::nullopt);
            });
        });
        std::string error;
        EXPECT_TRUE(transport->Start(&error)) << error;
        pool.Start();
        boost::asio::ip::tcp::resolver resolver(io);
        stream.connect(resolver.resolve("127.0.0.1", std::to_string(transport->Port())));
    }
    ~Transport() override {
        {
            std::lock_guard lock(mutex);
            // Checkers are joined before the transport stops, since each one still calls back into
            // it. They never take the mutex themselves, so joining while holding it cannot
            // deadlock; a thread left unjoined would end the process when the list is destroyed.
            for (std::thread& t : checkers) t.join();
        }
        transport->Stop();
        pool.Stop();
        pool.Join();
    }
    http::response<http::string_body> Exchange(http::request<http::string_body> request) {
        request.version(11);
        request.set(http::field::host, "127.0.0.1");
        // Keeps the connection open after the answer, so the next Exchange can use the same
        // stream.
        request.keep_alive(true);
        // Sets Content-Length from the body, so it has to come after the body is filled in.
        request.prepare_payload();
        stream.expires_after(10s);
        http::write(stream, request);
        http::response<http::string_body> response;
        // A fresh buffer per call is enough because requests go out one at a time and each answer
        // is read in full before the next.
        beast::flat_buffer buffer;
        http::read(stream, buffer, response);
        return response;
    }
    http::response<http::string_body> Upload(const std::string& token, const std::string& bytes) {
        http::request<http::string_body> request{http::verb::post, "/images/uploadImage", 11};
        request.set(http::field::content_type, "multipart/form-data; boundary=b0undary");
        request.body() = Form(token, bytes);
        return Exchange(std::move(request));
    }

    std::mutex mutex;
    std::vector<std::thread> checkers;
    testsupport::TempDir dir{"upload-transport"};
    // Declared before the transport, which is built on this pool's context; members are destroyed
    // in reverse order, so the context outlives it.
    IoPool pool{2};
    std::unique_ptr<SocketIoServer> transport;
    // Never run: the client side uses only blocking calls, which need no event loop.
    boost::asio::io_context io;
    beast::tcp_stream stream{io};
};

TEST_F(Transport, ALaterAnswerReachesTheRequestAndTheConnectionGoesOn) {
    // A 64 by 64 header followed by zero bytes, 64 bytes in all; enough to be recognised as a PNG
    // without being a complete picture.
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + Be32(13) + "IHDR" + Be32(64) + Be32(64) + std::string(40, '\0');
    const auto stored = Upload("good", png);
    ASSERT_EQ(stored.result_int(), 200) << stored.body();
    const std::string name = nlohmann::json::parse(stored.body()).at("image");
    // Served back by the standard picture route, on the same connection.
    http::request<http::string_body> get{http::verb::get, "/images/" + name, 11};
    const auto served = Exchange(std::move(get));
    EXPECT_EQ(served.result_int(), 200);
    EXPECT_EQ(served.body(), png);

    // Refusals go over the same stream too: the 415 that follows the 401 shows that a refused
    // upload does not close the connection.
    const auto refused = Upload("stale", png);
    EXPECT_EQ(refused.result_int(), 401);
    EXPECT_EQ(refused.body(), "Your session is not valid. Please log in again.");
    const auto not_a_picture = Upload("good", "GIF89a-------------------------------");
    EXPECT_EQ(not_a_picture.result_int(), 415);
}

TEST_F(Transport, ABodyOverTheRouteLimitIsRefusedBeforeItIsRead) {
    // Only the headers go out: the answer must come without the 2 MB announced.
    const std::string head =
        "POST /images/uploadImage HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data; boundary=b\r\n"
        "Content-Length: 2097152\r\n\r\n";
    stream.expires_after(10s);
    boost::asio::write(stream, boost::asio::buffer(head));
    http::response<http::string_body> response;
    beast::flat_buffer buffer;
    http::read(stream, buffer, response);
    // The same status as for an oversized picture, but reached here from the headers, before the
    // form is parsed or a token checked.
    EXPECT_EQ(response.result_int(), 413);
}

}  // namespace
}  // namespace server::profile
