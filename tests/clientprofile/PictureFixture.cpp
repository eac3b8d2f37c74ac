#include "PictureFixture.h"

#include <SDL.h>
#include <SDL_image.h>

namespace profiletest {

namespace {

std::string Encode(int width, int height, engine::Rgba8 colour, bool jpeg) {
    engine::Bitmap bitmap(width, height, colour);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(bitmap.Data(), width, height, 32, bitmap.Pitch(),
                                                              SDL_PIXELFORMAT_RGBA32);
    if (!surface) return {};
    std::vector<char> buffer(static_cast<std::size_t>(width) * height * 4 + (1 << 16));
    SDL_RWops* rw = SDL_RWFromMem(buffer.data(), static_cast<int>(buffer.size()));
    const int rc = jpeg ? IMG_SaveJPG_RW(surface, rw, 0, 90) : IMG_SavePNG_RW(surface, rw, 0);
    const Sint64 size = SDL_RWtell(rw);
    SDL_RWclose(rw);
    SDL_FreeSurface(surface);
    if (rc != 0 || size <= 0) return {};
    return std::string(buffer.data(), static_cast<std::size_t>(size));
}

}  // namespace

std::string EncodePng(int width, int height, engine::Rgba8 colour) { return Encode(width, height, colour, false); }
std::string EncodeJpeg(int width, int height, engine::Rgba8 colour) { return Encode(width, height, colour, true); }

void PictureTest::Make(std::unique_ptr<client::ImageDownloader> downloader) {
    client::ClientAppOptions options;
    options.settings._server = client::ChooseSERVER::Dev;
    options.settings._uploadImgpaths = {"http://wrong-set.test/", kBase, "http://wrong-set.test/"};
    options.engine.data_dir = dir.Path();
    auto device = std::make_unique<engine::FakeDevice>();
    device->cache_dir = dir.Path() / "cache";
    std::filesystem::create_directories(device->cache_dir);
    options.engine.device = std::move(device);
    app = std::make_unique<client::ClientApp>(std::move(options));
    client::PictureServiceOptions picture_options;
    picture_options.pictures = &pictures;
    picture_options.downloader = std::move(downloader);
    service = &app->Add<client::PictureService>(app->GetGS(), std::move(picture_options));
    Frames(1);
}

}  // namespace profiletest
