#pragma once
// What every picture widget (IMGLoader) shares: the built-in pictures, the downloader, the decoding
// limits, the image-server address and the picture registry the renderer draws from. One for the whole
// run, static Inst; there is no shared queue and no cache: each widget downloads its own picture.
//
//   client::PictureServiceOptions options;
//   options.pictures = &pictures;                          // the registry the window draws
//   auto& service = app.Add<client::PictureService>(app.GetGS(), std::move(options));
//
// A downloaded picture is registered under a key of its own ("remote-17"); the widget that showed it
// releases it when it shows another picture or goes away, so the registry does not grow with every
// download. Automation: the state section "pictures" ({"started", "pending", "failed", "registered"}).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "client/core/JSONObject.h"
#include "client/profile/BuiltinPictures.h"
#include "client/profile/ImageDownloader.h"
#include "client/profile/PictureDecoder.h"
#include "engine/core/Broadcast.h"

namespace engine {
class Bitmap;
class Loop;
class Pictures;
}  // namespace engine

namespace client {

class GS;

struct PictureServiceOptions {
    engine::Pictures* pictures = nullptr;              // the renderer's registry; null: one of the service's own
    std::unique_ptr<ImageDownloader> downloader;       // null: HttpImageDownloader with limits.max_bytes
    PictureLimits limits;                              // 4 MB files, 2048 pixels a side
    std::optional<BuiltinPictures> builtins;           // unset: BuiltinPictures::Standard over `pictures`
    std::string extraCaFile;                           // PEM trusted besides the system store (https pictures)
};

class PictureService {
public:
    static PictureService* Inst;   // set by the constructor, cleared by the destructor
    static constexpr const char* kBusyPicture = "img-loader-busy";   // the busy indicator, drawn here when absent

    PictureService(GS& gs, PictureServiceOptions options = {});
    ~PictureService();
    PictureService(const PictureService&) = delete;
    PictureService& operator=(const PictureService&) = delete;

    BuiltinPictures builtins;

    // An image-server path as an address: backslashes removed, blanks as "%20", after the image-server
    // base of the selected server set (GS::_uploadImgpaths[GS::_server]).
    std::string ServerPictureUrl(std::string_view path) const;

    // Decodes a downloaded file within the limits and registers it under a new key; nullopt with the
    // reason when it is refused (the registry is then unchanged).
    std::optional<std::string> AddDownloaded(std::string_view bytes, std::string* error = nullptr);
    // Registers decoded pixels under a new key and returns it.
    std::string AddBitmap(engine::Bitmap bitmap);
    void Release(const std::string& key);      // a key AddDownloaded or AddBitmap made; others are left alone

    ImageDownloader& Downloader() { return *downloader_; }
    engine::Pictures& Registry() { return *pictures_; }
    const PictureLimits& Limits() const { return limits_; }
    engine::Loop& GetLoop() const;

    // Counters for automation and tests.
    void CountStarted() { ++started_; ++pending_; }
    void CountFinished(bool failed) { --pending_; if (failed) ++failed_; }
    void CountAbandoned() { --pending_; }
    std::size_t Registered() const { return registered_; }   // downloaded pictures held now
    JSONObject AutomationState() const;

private:
    GS& gs_;
    std::unique_ptr<engine::Pictures> own_pictures_;
    engine::Pictures* pictures_;
    std::unique_ptr<ImageDownloader> downloader_;
    PictureLimits limits_;
    std::size_t registered_ = 0;
    std::uint64_t started_ = 0;
    std::int64_t pending_ = 0;
    std::uint64_t failed_ = 0;
    engine::Subscription automation_;
};

}  // namespace client
