#pragma once
// The profile picture's way to the image server: a multipart POST on the engine's HTTP client, and the
// checks a picked file passes before anything is sent.
//
//   PictureUpload::Inst->Post(url, {{"method", "post"}, {"token", token}}, file, [](const WebResponse& r) { ... });
//
// EnginePictureUpload polls its HTTP client every frame, so callbacks run on the loop's thread, once per
// request; FakePictureUpload records requests for tests and answers when told.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/core/WebRequest.h"
#include "engine/core/Broadcast.h"
#include "engine/net/HttpClient.h"
#include "engine/core/Bitmap.h"

namespace engine {
class Loop;
}

namespace client {

using UploadFields = std::vector<std::pair<std::string, std::string>>;

class PictureUpload {
public:
    static PictureUpload* Inst;   // set by the constructor, cleared by the destructor
    PictureUpload();
    virtual ~PictureUpload();
    PictureUpload(const PictureUpload&) = delete;
    PictureUpload& operator=(const PictureUpload&) = delete;

    virtual void Post(const std::string& url, UploadFields fields, engine::net::FilePart file,
                      std::function<void(const WebResponse&)> done) = 0;
};

class EnginePictureUpload : public PictureUpload {
public:
    explicit EnginePictureUpload(engine::Loop& loop);
    ~EnginePictureUpload() override;
    void Post(const std::string& url, UploadFields fields, engine::net::FilePart file,
              std::function<void(const WebResponse&)> done) override;

private:
    std::unique_ptr<engine::net::HttpClient> http_;
    engine::Subscription poller_;
};

class FakePictureUpload : public PictureUpload {
public:
    struct Request {
        std::string url;
        UploadFields fields;
        engine::net::FilePart file;
        std::string bytes;   // the file's content when it was posted
        std::function<void(const WebResponse&)> done;
    };
    std::vector<Request> requests;
    void Post(const std::string& url, UploadFields fields, engine::net::FilePart file,
              std::function<void(const WebResponse&)> done) override;
    bool Respond(std::size_t index, const WebResponse& response);   // once per request
};

// A picked file made ready for upload: read (at most `max_bytes`), decoded as PNG or JPEG within the
// decoder's limits, and scaled to `side` x `side`. nullopt with the reason for the player otherwise.
std::optional<engine::Bitmap> LoadPickedPicture(const std::filesystem::path& file, std::string* error,
                                                std::size_t max_bytes = 8u << 20, int side = 512);
// Bilinear resampling to `width` x `height`.
engine::Bitmap ScaleBitmap(const engine::Bitmap& source, int width, int height);
// A new random GUID in its 36-character form (8-4-4-4-12 lower-case hexadecimal digits).
std::string NewGuid();
// The image server's answer: "<pre>" / "</pre>" removed, parsed, its "image" with quotes removed; "" when
// it does not parse or carries no image.
std::string ReadUploadAnswer(const std::string& body);

}  // namespace client
