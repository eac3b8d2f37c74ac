/*
 * Prepares a picked picture for the image server, sends it and reads the answer. LoadPickedPicture
 * checks, decodes and scales the file, Post sends a file as multipart form data, and
 * ReadUploadAnswer takes the stored picture's name out of the reply. The engine version needs its
 * loop to keep polling for answers to arrive, while the fake one holds requests until Respond is
 * called.
 */
#include "client/profile/PictureUpload.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <random>

#include <spdlog/spdlog.h>

#include "client/core/GS.h"
#include "client/profile/PictureDecoder.h"
#include "engine/core/Loop.h"

namespace client {

PictureUpload* PictureUpload::Inst = nullptr;

PictureUpload::PictureUpload() { Inst = this; }

PictureUpload::~PictureUpload() {
    if (Inst == this) Inst = nullptr;
}

EnginePictureUpload::EnginePictureUpload(engine::Loop& loop) : http_(std::make_unique<engine::net::HttpClient>()) {
    poller_ = loop.AddPoller([this] { http_->Poll(); });
}

EnginePictureUpload::~EnginePictureUpload() {
    // The poll callback dereferences http_, so it is unsubscribed before the client is destroyed.
    poller_.Reset();
    http_.reset();
}

void EnginePictureUpload::Post(const std::string& url, UploadFields fields, engine::net::FilePart file,
                               std::function<void(const WebResponse&)> done) {
    engine::net::FormFields form(fields.begin(), fields.end());
    http_->PostMultipart(url, std::move(form), std::move(file), [done = std::move(done)](const engine::net::HttpResponse& r) {
        if (done) done(WebResponse{static_cast<int>(r.status), r.body, r.error});
    });
}

void FakePictureUpload::Post(const std::string& url, UploadFields fields, engine::net::FilePart file,
                             std::function<void(const WebResponse&)> done) {
    // The content is read at posting time, so a test can still inspect it after the sender has
    // deleted its file. Without a path, the in-memory data is taken.
    std::string bytes = file.data;
    if (!file.path.empty()) {
        std::ifstream in(file.path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    requests.push_back({url, std::move(fields), std::move(file), std::move(bytes), std::move(done)});
}

bool FakePictureUpload::Respond(std::size_t index, const WebResponse& response) {
    if (index >= requests.size() || !requests[index].done) return false;
    // The callback is moved out and cleared before it runs: it may post again, which can
    // reallocate requests, and a second Respond for the same index then returns false.
    auto done = std::move(requests[index].done);
    requests[index].done = nullptr;
    done(response);
    return true;
}

engine::Bitmap ScaleBitmap(const engine::Bitmap& source, int width, int height) {
    engine::Bitmap out(width, height);
    // An empty source gives a bitmap of the requested size with no pixels copied into it.
    if (source.Empty() || width <= 0 || height <= 0) return out;
    const float sx = static_cast<float>(source.Width()) / static_cast<float>(width);
    const float sy = static_cast<float>(source.Height()) / static_cast<float>(height);
    for (int y = 0; y < height; ++y) {
        // Maps pixel centres, not corners. Halving 4 rows to 2 puts row 0 at 0.5, an even mix of
        // source rows 0 and 1; doubling 2 rows to 4 gives -0.25, which is raised to 0.
        const float fy = std::max(0.0f, (static_cast<float>(y) + 0.5f) * sy - 0.5f);
        const int y0 = std::min(static_cast<int>(fy), source.Height() - 1);
        // At the last row both indices are the same, so the edge pixel is repeated instead of
        // reading past the bitmap.
        const int y1 = std::min(y0 + 1, source.Height() - 1);
        const float ty = fy - static_cast<float>(y0);
        for (int x = 0; x < width; ++x) {
            const float fx = std::max(0.0f, (static_cast<float>(x) + 0.5f) * sx - 0.5f);
            const int x0 = std::min(static_cast<int>(fx), source.Width() - 1);
            const int x1 = std::min(x0 + 1, source.Width() - 1);
            const float tx = fx - static_cast<float>(x0);
            const auto mix = [&](auto channel) {
                const float top = channel(source.At(x0, y0)) * (1 - tx) + channel(source.At(x1, y0)) * tx;
                const float bottom = channel(source.At(x0, y1)) * (1 - tx) + channel(source.At(x1, y1)) * tx;
                // The weights add up to 1, so the result stays within 0 to 255 and the cast loses
                // nothing but the rounded fraction.
                return static_cast<std::uint8_t>(std::lround(top * (1 - ty) + bottom * ty));
            };
            out.Set(x, y, {mix([](engine::Rgba8 p) { return static_cast<float>(p.r); }),
                           mix([](engine::Rgba8 p) { return static_cast<float>(p.g); }),
                           mix([](engine::Rgba8 p) { return static_cast<float>(p.b); }),
                           mix([](engine::Rgba8 p) { return static_cast<float>(p.a); })});
        }
    }
    return out;
}

std::optional<engine::Bitmap> LoadPickedPicture(const std::filesystem::path& file, std::string* error,
                                                std::size_t max_bytes, int side) {
    const auto fail = [&](std::string why) -> std::optional<engine::Bitmap> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    std::error_code ec;
    // With the error code passed, a missing file or a directory gives false here instead of an
    // exception.
    if (!std::filesystem::is_regular_file(file, ec)) return fail("That file cannot be read.");
    const auto size = std::filesystem::file_size(file, ec);
    if (ec || size > max_bytes) return fail("That picture is too large.");
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    engine::Bitmap decoded;
    std::string why;
    PictureLimits limits;
    limits.max_bytes = max_bytes;
    // Larger than the decoder's default, because the full-size bitmap lives just until it is
    // scaled down below.
    limits.max_side = 8192;
    if (!DecodePicture(bytes, limits, decoded, &why)) {
        // The decoder's own reason goes to the log; the player gets a plain sentence instead.
        spdlog::info("[profile] picked picture refused: {}", why);
        return fail("Please choose a PNG or JPEG picture.");
    }
    // Both sides become `side`, so proportions are not kept: 1024 x 512 turns into 512 x 512.
    return ScaleBitmap(decoded, side, side);
}

std::string NewGuid() {
    // Seeded once per thread, so calls need no lock.
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string guid;
    for (int i = 0; i < 32; ++i) {
        // Hyphens go in before digits 8, 12, 16 and 20, which makes 32 digits plus 4 hyphens.
        if (i == 8 || i == 12 || i == 16 || i == 20) guid += '-';
        guid += kDigits[rng() & 15];
    }
    return guid;
}

std::string ReadUploadAnswer(const std::string& body) {
    std::string text = body;
    for (const std::string tag : {"<pre>", "</pre>"}) {
        // The search restarts at the beginning after an erase, so a tag formed by joining the two
        // remaining parts is removed too.
        for (std::size_t at = text.find(tag); at != std::string::npos; at = text.find(tag)) text.erase(at, tag.size());
    }
    // Exceptions are switched off; broken text yields a value that is not an object and so ends as
    // "".
    const JSONObject answer = JSONObject::parse(text, nullptr, false);
    if (!answer.is_object()) return {};
    std::string image = GS::checkSTRINGParseAndGetValue(answer, "image", "");
    // A value that itself carries quotes, such as "\"a.png\"", becomes a.png.
    image.erase(std::remove(image.begin(), image.end(), '"'), image.end());
    return image;
}

}  // namespace client
