/*
 * Tests picture uploads in memory, from recognising the bytes to storing the file, without opening
 * a socket. Small builders produce PNG and JPEG starts and wrap them in a multipart body; the
 * fixture registers the real upload route with small limits and a fake session check, then calls
 * the route's handler directly. The handler's answer and the contents of a temporary folder are
 * what the tests judge. The fake check answers at once and counts its calls, which lets a test see
 * how far a request got.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "server/net/HttpRoutes.h"
#include "server/profile/Upload.h"
#include "tests/support/TempDir.h"

namespace server::profile {
namespace {

// 24 lowercase hex digits; the fake session check hands out this id, and stored names must contain
// it.
const std::string kPlayer = "0123456789abcdef01234567";

// Most significant byte first, as PNG stores its integers: 13 becomes 00 00 00 0D.
std::string Be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// The start of a PNG file: signature and header chunk (enough for the type and the size).
std::string PngHeader(std::uint32_t w, std::uint32_t h) {
    // The explicit lengths matter where a literal holds zero bytes, since a plain conversion would
    // stop at the first one. The chunk length 13 is width (4) + height (4) + the five bytes after
    // them. The checksum is left at zero, so these pictures suit only a reader that does not
    // verify it.
    return std::string("\x89PNG\r\n\x1a\n", 8) + Be32(13) + "IHDR" + Be32(w) + Be32(h) + std::string("\x08\x06\0\0\0", 5) +
           Be32(0) + std::string(64, '\0');
}

// A JPEG start: SOI, an APP0 segment, then a baseline frame header.
std::string JpegHeader(std::uint16_t w, std::uint16_t h) {
    std::string b = "\xFF\xD8";
    // The segment length 0x0010 counts its own two bytes but not the marker: 18 bytes here, less
    // 2, is 16.
    b += std::string("\xFF\xE0\x00\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 18);
    b += std::string("\xFF\xC0\x00\x11\x08", 5);
    // A JPEG frame header puts height before width, the reverse of PNG, each as two bytes with the
    // high one first: 640 is 02 80.
    b += static_cast<char>(h >> 8);
    b += static_cast<char>(h & 255);
    b += static_cast<char>(w >> 8);
    b += static_cast<char>(w & 255);
    b += std::string(12, '\x01');
    b += "\xFF\xD9";
    return b;
}

struct Part {
    std::string name;
    std::string file_name;   // empty: a plain field
    std::string content;
};

// The default boundary has to match the one in Post's default content type, or the route could not
// split the body.
std::string Form(const std::vector<Part>& parts, const std::string& boundary = "XyZ123") {
    std::string body;
    for (const Part& p : parts) {
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + p.name + "\"";
        // Every file part claims image/png, even one holding a JPEG or plain text, so a correct
        // verdict has to come from the bytes.
        if (!p.file_name.empty()) body += "; filename=\"" + p.file_name + "\"\r\nContent-Type: image/png";
        body += "\r\n\r\n" + p.content + "\r\n";
    }
    // The two dashes after the boundary mark the end of the form; the "unclosed" case below leaves
    // them out.
    return body + "--" + boundary + "--\r\n";
}

TEST(PictureSniffing, TellsTypeAndSizeFromTheBytesOnly) {
    const auto png = SniffPicture(PngHeader(512, 300));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->type, PictureType::png);
    EXPECT_EQ(png->width, 512);
    EXPECT_EQ(png->height, 300);
    const auto jpeg = SniffPicture(JpegHeader(640, 480));
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->type, PictureType::jpeg);
    EXPECT_EQ(jpeg->width, 640);
    EXPECT_EQ(jpeg->height, 480);
    // Cutting the PNG at 20 bytes keeps the signature, chunk length, type and width (8 + 4 + 4 +
    // 4) but loses the height. The last JPEG announces a segment of 65535 bytes that runs past its
    // end.
    for (const std::string& bad : {std::string("GIF89a......................"), std::string("<svg></svg>"),
                                   std::string("\xFF\xD8\xFF"), PngHeader(1, 1).substr(0, 20),
                                   std::string("\xFF\xD8\xFF\xE0\xFF\xFF", 6), std::string()}) {
        EXPECT_FALSE(SniffPicture(bad)) << bad.size();
    }
}

TEST(UploadedPictureNames, OnlyTheCallersOwnServerChosenNames) {
    EXPECT_TRUE(IsOwnUploadedPicture("u/" + kPlayer + "-00112233aabbccdd.png", kPlayer));
    EXPECT_TRUE(IsOwnUploadedPicture("u/" + kPlayer + "-00112233aabbccdd.jpg", kPlayer));
    // The accepted shape is u/, the caller's id, a dash, 16 lowercase hex digits and .png or .jpg;
    // the rows with a u/ path each depart from it in one place, such as uppercase digits or
    // another player's id.
    for (const std::string& other :
         {std::string("u/ffffffffffffffffffffffff-00112233aabbccdd.png"), "http://elsewhere.example/u/" + kPlayer + "-00112233aabbccdd.png",
          "u/" + kPlayer + "-00112233aabbccdd.gif", "u/" + kPlayer + "-../../../spades.db", "u/" + kPlayer + "-0011.png",
          "u/" + kPlayer + "-00112233AABBCCDD.png", "../u/" + kPlayer + "-00112233aabbccdd.png", std::string("7"), std::string()}) {
        EXPECT_FALSE(IsOwnUploadedPicture(other, kPlayer)) << other;
    }
}

class UploadRoute : public ::testing::Test {
protected:
    UploadRoute() {
        UploadOptions options;
        options.pictures_dir = dir.Path();
        options.limits.max_bytes = 4096;
        options.limits.max_side = 1024;
        AddUploadRoute(routes, options, [this](std::string token, std::function<void(std::optional<std::string>)> done) {
            ++checks;
            // Calling done before returning keeps the whole request synchronous, which Post relies
            // on.
            done(token == "good-token" ? std::optional<std::string>(kPlayer) : std::nullopt);
        });
    }

    HttpAnswer Post(const std::string& body, const std::string& content_type = "multipart/form-data; boundary=XyZ123") {
        const HttpRoutes::Route* route = routes.Find("POST", "/images/uploadImage");
        EXPECT_NE(route, nullptr);
        // Status 0 stays in place if the handler never answers, so such a request fails the status
        // checks.
        HttpAnswer answer{0, "", ""};
        if (!route) return answer;
        // The route's body limit must exceed the 4096 bytes allowed for the picture, because the
        // body also carries the boundaries, part headers and other fields.
        EXPECT_GT(route->max_body, 4096u);
        HttpRequestView view{"POST", "/images/uploadImage", "/images/uploadImage", content_type, body};
        // The callback writes to a local by reference, so it must run before Post returns.
        route->async_handler(view, [&answer](HttpAnswer a) { answer = std::move(a); });
        return answer;
    }

    std::size_t StoredFiles() const {
        std::size_t n = 0;
        // The folder may not exist before a first upload, and iterating a missing one would throw;
        // it counts as no files.
        if (!std::filesystem::exists(dir.Path() / "u")) return 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path() / "u")) n += entry.is_regular_file();
        return n;
    }

    testsupport::TempDir dir{"spades-upload"};
    HttpRoutes routes;
    int checks = 0;
};

TEST_F(UploadRoute, StoresAPictureUnderAServerChosenNameAndAnswersIt) {
    const std::string png = PngHeader(512, 512);
    const HttpAnswer a = Post(Form({{"method", "", "post"}, {"token", "", "good-token"},
                                    {"sampleFile", "3f2504e0-4f89-11d3-9a0c-0305e82c3301.png", png}}));
    ASSERT_EQ(a.status, 200u) << a.body;
    EXPECT_EQ(a.content_type, "application/json");
    const auto answer = nlohmann::json::parse(a.body);
    const std::string image = answer.at("image");
    EXPECT_TRUE(IsOwnUploadedPicture(image, kPlayer)) << image;
    // The answered name is relative to the pictures folder and includes the u/ part, so joining
    // the two gives the stored file.
    std::ifstream in(dir.Path() / image, std::ios::binary);
    std::stringstream stored;
    stored << in.rdbuf();
    EXPECT_EQ(stored.str(), png);
    EXPECT_EQ(StoredFiles(), 1u);

    // The part is labelled image/png but holds JPEG bytes, and the .jpg ending shows which of the
    // two decides.
    const HttpAnswer jpeg = Post(Form({{"token", "", "good-token"}, {"sampleFile", "me.jpg", JpegHeader(200, 100)}}));
    ASSERT_EQ(jpeg.status, 200u) << jpeg.body;
    EXPECT_TRUE(nlohmann::json::parse(jpeg.body).at("image").get<std::string>().ends_with(".jpg"));
}

TEST_F(UploadRoute, RefusesBadUploadsWithAClearReasonAndStoresNothing) {
    const std::string png = PngHeader(64, 64);
    struct Case {
        const char* what;
        std::string body;
        std::string content_type;
        unsigned status;
    };
    const std::string multipart = "multipart/form-data; boundary=XyZ123";
    // The statuses tell the causes apart: 415 for unrecognised bytes, 413 for too many bytes, 422
    // for unusable dimensions, 400 for a malformed form or file name, 401 for the session. The
    // oversized picture is 97 + 5000 = 5097 bytes against 4096, and 4000 pixels of width exceed
    // the side limit of 1024.
    const Case cases[] = {
        {"not a picture", Form({{"token", "", "good-token"}, {"sampleFile", "a.png", "#!/bin/sh\necho hi\n"}}), multipart, 415},
        {"a GIF named .png", Form({{"token", "", "good-token"}, {"sampleFile", "a.png", "GIF89a" + std::string(40, 'x')}}),
         multipart, 415},
        {"oversized", Form({{"token", "", "good-token"}, {"sampleFile", "a.png", png + std::string(5000, 'x')}}), multipart, 413},
        {"too many pixels", Form({{"token", "", "good-token"}, {"sampleFile", "a.png", PngHeader(4000, 10)}}), multipart, 422},
        {"no size", Form({{"token", "", "good-token"}, {"sampleFile", "a.png", PngHeader(0, 10)}}), multipart, 422},
        {"a path in the file name", Form({{"token", "", "good-token"}, {"sampleFile", "../../spades.db", png}}), multipart, 400},
        {"a folder in the file name", Form({{"token", "", "good-token"}, {"sampleFile", "pics/a.png", png}}), multipart, 400},
        {"a Windows path", Form({{"token", "", "good-token"}, {"sampleFile", "C:\\x\\a.png", png}}), multipart, 400},
        {"no file", Form({{"token", "", "good-token"}, {"method", "", "post"}}), multipart, 400},
        {"not multipart", "sampleFile=abc", "application/x-www-form-urlencoded", 400},
        {"no boundary", Form({{"sampleFile", "a.png", png}}), "multipart/form-data", 400},
        {"unclosed", "--XyZ123\r\nContent-Disposition: form-data; name=\"sampleFile\"; filename=\"a.png\"\r\n\r\n" + png,
         multipart, 400},
        {"no token", Form({{"sampleFile", "a.png", png}}), multipart, 401},
        {"a stale token", Form({{"token", "", "old-token"}, {"sampleFile", "a.png", png}}), multipart, 401},
    };
    for (const Case& c : cases) {
        const HttpAnswer a = Post(c.body, c.content_type);
        EXPECT_EQ(a.status, c.status) << c.what << ": " << a.body;
        EXPECT_FALSE(a.body.empty()) << c.what;
        EXPECT_EQ(a.content_type.rfind("text/plain", 0), 0u) << c.what;
    }
    EXPECT_EQ(StoredFiles(), 0u);
    // That form is the one with the stale token; a missing token is refused without asking.
    EXPECT_EQ(checks, 1);   // only the form that passed every other check asked for its token
}

}  // namespace
}  // namespace server::profile
