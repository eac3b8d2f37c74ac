// spades-art-sheet OUT.png [--scale S] [--only KEY,PREFIX*,...] [--cell PIXELS]
// spades-art-sheet --list
// Every picture the client draws (or the chosen ones), laid out on one sheet with its key, for a person to
// look at. Pictures larger than a cell are shrunk to fit it. --list prints the keys, one a line.

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "client/art/Art.h"
#include "client/art/ArtKit.h"
#include "engine/sdl/Canvas.h"

namespace {

// Has DrawAll fill a picture store, filters the store's keys through Chosen, then copies the
// chosen pictures into a grid with a label under each and saves it as a PNG. An empty filter list
// lets every key through, so leaving out --only shows everything. The process exits with 2 for a
// bad command line, 1 when fonts, matching or saving fail, and 0 otherwise.
bool Chosen(const std::string& key, const std::vector<std::string>& only) {
    if (only.empty()) return true;
    for (const std::string& pattern : only) {
        if (!pattern.empty() && pattern.back() == '*') {
            // Starting rfind at position 0 lets it match only at the front, so this is a prefix
            // test: icon-* takes icon-rate. A lone * leaves an empty prefix, which matches every
            // key.
            if (key.rfind(pattern.substr(0, pattern.size() - 1), 0) == 0) return true;
        } else if (key == pattern) {
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT.png [--scale S] [--only KEY,PREFIX*,...] [--cell PIXELS] | --list\n", argv[0]);
        return 2;
    }
    if (std::string(argv[1]) == "--list") {
        engine::FontLibrary fonts;
        engine::Pictures pictures;
        client::art::DrawAll(pictures, fonts);
        for (const std::string& key : pictures.Keys()) std::printf("%s\n", key.c_str());
        return 0;
    }
    client::art::ArtOptions options;
    std::vector<std::string> only;
    // Side of a square cell in texels. A --cell value is raised to at least 32, so cell - 8 in the
    // fit below stays positive.
    int cell = 200;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--scale") options.scale = std::strtof(argv[i + 1], nullptr);
        else if (flag == "--cell") cell = std::max(32, std::atoi(argv[i + 1]));
        else if (flag == "--only") {
            std::stringstream list(argv[i + 1]);
            for (std::string item; std::getline(list, item, ',');) only.push_back(item);
        } else {
            std::fprintf(stderr, "unknown option %s\n", flag.c_str());
            return 2;
        }
    }
    spdlog::set_level(spdlog::level::debug);
    engine::FontLibrary fonts;
    if (!fonts.Ok()) {
        std::fprintf(stderr, "%s\n", fonts.Error().c_str());
        return 1;
    }
    engine::Pictures pictures;
    const client::art::ArtReport report = client::art::DrawAll(pictures, fonts, options);
    std::printf("%zu pictures, %.1f MB, drawn in %.1f ms\n", report.pictures, report.bytes / 1e6,
                report.seconds * 1000.0);

    std::vector<std::string> keys;
    for (const std::string& key : pictures.Keys()) {
        if (Chosen(key, only)) keys.push_back(key);
    }
    if (keys.empty()) {
        std::fprintf(stderr, "no picture matches\n");
        return 1;
    }
    constexpr int kLabel = 18;
    // Relies on the empty check above: with no keys, columns would be 0 and the next line would
    // divide by it. Rows round up: 30 keys give 12 columns and (30 + 11) / 12 = 3 rows.
    const int columns = std::min<int>(12, static_cast<int>(keys.size()));
    const int rows = static_cast<int>((keys.size() + columns - 1) / columns);
    engine::Bitmap sheet(cell * columns, (cell + kLabel) * rows, engine::Rgba8{70, 74, 80, 255});
    engine::Canvas canvas(sheet);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const engine::Picture* p = pictures.Find(keys[i]);
        const float x = static_cast<float>(i % columns) * cell;
        const float y = static_cast<float>(i / columns) * (cell + kLabel);
        const float w = static_cast<float>(p->bitmap.Width()), h = static_cast<float>(p->bitmap.Height());
        // Keeps at least 4 texels free on each side and never enlarges. A 260 x 340 picture in a
        // 200 cell gets min(1, 0.738, 0.565) and is drawn about 147 x 192.
        const float fit = std::min({1.0f, (cell - 8) / w, (cell - 8) / h});
        const float dw = w * fit, dh = h * fit;
        // The exact comparison works because min hands back 1.0f itself when nothing has to
        // shrink. Such a picture is placed on whole texels, hence the floor.
        if (fit == 1.0f) {
            canvas.Draw(p->bitmap, {x + std::floor((cell - dw) / 2), y + std::floor((cell - dh) / 2)});
        } else {
            canvas.DrawScaled(p->bitmap, {{x + (cell - dw) / 2, y + (cell - dh) / 2}, {x + (cell + dw) / 2, y + (cell + dh) / 2}});
        }
        client::art::DrawLabel(canvas, fonts, keys[i], 13, {x + cell / 2.0f, y + cell + kLabel / 2.0f},
                               engine::Color::White(), engine::FontWeight::Regular);
    }
    std::string why;
    if (!engine::SavePng(sheet, argv[1], &why)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    return 0;
}
