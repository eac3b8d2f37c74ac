#include "PictureFixture.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <jpeglib.h>
#include <unistd.h>

#include "engine/core/ImageCodec.h"

namespace profiletest {

std::string EncodePng(int width, int height, engine::Rgba8 colour) {
    const auto file = std::filesystem::temp_directory_path() / ("profile-fixture-" + std::to_string(::getpid()) + ".png");
    if (!engine::SavePng(engine::Bitmap(width, height, colour), file)) return {};
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::filesystem::remove(file);
    return bytes;
}

std::string EncodeJpeg(int width, int height, engine::Rgba8 colour) {
    jpeg_compress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
    for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
        row[x * 3] = colour.r;
        row[x * 3 + 1] = colour.g;
        row[x * 3 + 2] = colour.b;
    }
    while (info.next_scanline < info.image_height) {
        JSAMPROW line = row.data();
        jpeg_write_scanlines(&info, &line, 1);
    }
    jpeg_finish_compress(&info);
    std::string bytes(reinterpret_cast<const char*>(out), size);
    jpeg_destroy_compress(&info);
    std::free(out);
    return bytes;
}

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
