/*
 * Builds the client under test and encodes its sample pictures. Make wires a fake device, a
 * temporary cache folder and the given downloader into a new app, then keeps a plain pointer to
 * the picture service added to that app. PNG bytes go through a temporary file and come back as a
 * string, which is empty if saving failed.
 */
#include "PictureFixture.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "engine/core/ImageCodec.h"
#include "tests/support/TestImages.h"

namespace profiletest {

std::string EncodePng(int width, int height, engine::Rgba8 colour) {
    // The process id keeps test programs running side by side from sharing the file.
    const auto file = std::filesystem::temp_directory_path() / ("profile-fixture-" + std::to_string(::getpid()) + ".png");
    if (!engine::SavePng(engine::Bitmap(width, height, colour), file)) return {};
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::filesystem::remove(file);
    return bytes;
}

std::string EncodeJpeg(int width, int height, engine::Rgba8 colour) {
    return testsupport::EncodeJpeg(width, height, colour.r, colour.g, colour.b);
}

void PictureTest::Make(std::unique_ptr<client::ImageDownloader> downloader) {
    client::ClientAppOptions options;
    options.settings._server = client::ChooseSERVER::Dev;
    // Only the middle entry is right, so a lookup in the wrong set shows in the requested address.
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
