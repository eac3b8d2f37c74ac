#include "engine/sdl/SceneDrawer.h"

#include <SDL.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Memory.h"
#include "engine/core/Renderer.h"

namespace engine {

Viewport Viewport::Fit(int width, int height) {
    Viewport v;
    v.width = std::max(width, 1);
    v.height = std::max(height, 1);
    v.scale = std::min(v.width / kReferenceWidth, v.height / kReferenceHeight);
    v.offset_x = (v.width - kReferenceWidth * v.scale) * 0.5f;
    v.offset_y = (v.height - kReferenceHeight * v.scale) * 0.5f;
    return v;
}

Affine2 Viewport::WorldToPixels() const {
    return Affine2{scale, 0.0f, 0.0f, -scale, offset_x + kReferenceWidth * 0.5f * scale,
                   offset_y + kReferenceHeight * 0.5f * scale};
}

Vec2 Viewport::ToPixels(Vec2 world) const { return WorldToPixels().Apply(world); }

Vec2 Viewport::ToWorld(Vec2 pixels) const { return WorldToPixels().Inverse().Apply(pixels); }

namespace {

std::uint8_t Channel(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

SDL_Color ToSdl(Color c, float alpha) { return {Channel(c.r), Channel(c.g), Channel(c.b), Channel(c.a * alpha)}; }

// One textured (or plain) rectangle of a node's local frame. `uv` is in texture fractions, min at the top-left.
struct Quad {
    Rect local;
    Rect uv;
};

bool AxisAligned(const Affine2& m) {
    const float eps = 1e-4f * (std::abs(m.a) + std::abs(m.d));
    return std::abs(m.b) <= eps && std::abs(m.c) <= eps && m.a > 0.0f && m.d < 0.0f;
}

int QuantisedPixelSize(float px) {
    int size = static_cast<int>(std::lround(px));
    // Tweened sizes change every frame; coarser steps at large sizes keep the text cache from churning.
    if (size > 160) size = (size + 4) / 8 * 8;
    else if (size > 64) size = (size + 2) / 4 * 4;
    return std::clamp(size, 1, FontLibrary::kMaxPixelSize);
}

struct Span {
    float lo;
    float hi;
};

// The three spans of a nine-slice axis; borders wider than the whole shrink in proportion.
std::array<Span, 3> Split(float lo, float hi, float border_lo, float border_hi) {
    const float span = hi - lo;
    const float sum = border_lo + border_hi;
    if (sum > span && sum > 0.0f) {
        border_lo *= span / sum;
        border_hi *= span / sum;
    }
    return {Span{lo, lo + border_lo}, Span{lo + border_lo, hi - border_hi}, Span{hi - border_hi, hi}};
}

}  // namespace

struct SceneDrawer::Impl {
    struct PictureTexture {
        SDL_Texture* texture = nullptr;
        std::uint64_t revision = 0;
        int width = 0;
        int height = 0;
        bool opaque = false;           // every texel's alpha is 255
        std::uint64_t last_frame = 0;
        double last_time = 0.0;        // real seconds
        bool native = false;           // opaque, in the target's own pixel format (see UploadNative)
        SDL_Color tint{255, 255, 255, 255};   // a native picture's tint, multiplied into its texels
        std::uint64_t tinted_frame = 0;       // when that tint was last multiplied in
    };
    // A large picture stretched once to the size it is drawn at, for software renderers: their per-frame
    // linear stretch of a full-screen background costs more than the rest of the frame.
    struct ScaledTexture {
        PictureTexture picture;
        std::uint64_t last_frame = 0;
    };
    struct TextTexture {
        SDL_Texture* texture = nullptr;
        int width = 0;
        int height = 0;
        std::uint64_t last_frame = 0;
        double last_time = 0.0;        // real seconds
    };
    // How a text is drawn so that it fits its box (FitText).
    struct Fitted {
        float size = 0.0f;
        bool wrap = true;
        std::string text;
        std::uint64_t last_frame = 0;
    };
    struct Clip {
        int depth;
        SDL_Rect rect;
    };

    SDL_Renderer* renderer;
    const Pictures& pictures;
    FontLibrary& fonts;
    std::unordered_map<std::string, PictureTexture> picture_textures;
    std::unordered_map<std::string, TextTexture> text_textures;
    std::unordered_map<std::string, ScaledTexture> scaled_textures;
    std::unordered_map<std::string, Fitted> fitted;
    bool software = false;
    std::uint32_t target_format = 0;   // the pixel format drawn into; 0: not known
    std::set<std::string, std::less<>> tint_varies;   // native pictures drawn with a changing tint
    SDL_Texture* spark = nullptr;
    std::set<std::string, std::less<>> warned_missing;
    std::vector<Clip> clips;
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
    std::uint64_t frame = 0;
    double now = 0.0;                  // the frame's real time
    double last_sweep = 0.0;
    std::function<void(const std::string&)> after_upload;
    bool released = false;             // after_upload ran this frame
    DrawStats* stats = nullptr;
    Affine2 to_pixels;
    float viewport_scale = 1.0f;

    Impl(SDL_Renderer* r, const Pictures& p, FontLibrary& f, std::uint32_t format)
        : renderer(r), pictures(p), fonts(f) {
        SDL_RendererInfo info{};
        if (SDL_GetRendererInfo(renderer, &info) == 0) software = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
        // SDL's software renderer stretches a picture straight into the target, with no copy on the way, only
        // when both have one 32-bit format and nothing is blended or tinted.
        if (software && SDL_BYTESPERPIXEL(format) == 4 && !SDL_ISPIXELFORMAT_INDEXED(format) &&
            format != SDL_PIXELFORMAT_ARGB2101010) {
            target_format = format;
        }
    }

    ~Impl() { Forget(); }

    void Forget() {
        for (auto& [key, t] : picture_textures) SDL_DestroyTexture(t.texture);
        for (auto& [key, t] : text_textures) SDL_DestroyTexture(t.texture);
        for (auto& [key, t] : scaled_textures) SDL_DestroyTexture(t.picture.texture);
        picture_textures.clear();
        text_textures.clear();
        scaled_textures.clear();
        if (spark) SDL_DestroyTexture(spark);
        spark = nullptr;
    }

    SDL_Texture* Upload(const Bitmap& bitmap) {
        SDL_Texture* t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                                           bitmap.Width(), bitmap.Height());
        if (!t) {
            spdlog::warn("renderer: cannot make a {}x{} texture: {}", bitmap.Width(), bitmap.Height(), SDL_GetError());
            return nullptr;
        }
        SDL_UpdateTexture(t, nullptr, bitmap.Data(), bitmap.Pitch());
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
        return t;
    }

    // An opaque picture in the target's own format, `tint` multiplied in: the software renderer copies it, at
    // its size or stretched, straight into the frame (SDL stretches any other source, or one it tints, through
    // a temporary surface the size of the drawn rectangle, every frame). Streaming, as SDL would run-length
    // encode a static texture without alpha and decode it again for every stretch.
    SDL_Texture* UploadNative(const Bitmap& bitmap, SDL_Color tint) {
        SDL_Texture* t = SDL_CreateTexture(renderer, target_format, SDL_TEXTUREACCESS_STREAMING, bitmap.Width(),
                                           bitmap.Height());
        void* pixels = nullptr;
        int pitch = 0;
        if (!t || SDL_LockTexture(t, nullptr, &pixels, &pitch) != 0) {
            if (t) SDL_DestroyTexture(t);
            return nullptr;
        }
        const int converted = SDL_ConvertPixels(bitmap.Width(), bitmap.Height(), SDL_PIXELFORMAT_RGBA32, bitmap.Data(),
                                                bitmap.Pitch(), target_format, pixels, pitch);
        if (converted == 0 && (tint.r != 255 || tint.g != 255 || tint.b != 255)) {
            if (SDL_PixelFormat* format = SDL_AllocFormat(target_format)) {
                // As SDL's blitters modulate: each channel times the tint's, over 255, rounded down.
                const auto channel = [](std::uint32_t texel, int shift, std::uint32_t mask, int by) {
                    return ((((texel & mask) >> shift) * static_cast<std::uint32_t>(by) / 255u) << shift) & mask;
                };
                for (int y = 0; y < bitmap.Height(); ++y) {
                    auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) + y * pitch);
                    for (int x = 0; x < bitmap.Width(); ++x) {
                        const std::uint32_t p = row[x];
                        row[x] = (p & ~(format->Rmask | format->Gmask | format->Bmask)) |
                                 channel(p, format->Rshift, format->Rmask, tint.r) |
                                 channel(p, format->Gshift, format->Gmask, tint.g) |
                                 channel(p, format->Bshift, format->Bmask, tint.b);
                    }
                }
                SDL_FreeFormat(format);
            }
        }
        SDL_UnlockTexture(t);
        if (converted != 0) {
            SDL_DestroyTexture(t);
            return nullptr;
        }
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
        SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
        return t;
    }

    static bool SameRgb(SDL_Color a, SDL_Color b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

    // Whether a native picture takes its tint into its texels: a large one the registry can draw again (a
    // screen's background), whose tint stays put. One whose tint changes twice within a second of frames keeps
    // being tinted as it is drawn.
    static constexpr long long kStretchedArea = 150'000;   // texels
    static constexpr std::uint64_t kTintSteadyFrames = 60;
    bool TakesTint(const std::string& key, int w, int h) const {
        return static_cast<long long>(w) * h >= kStretchedArea && pictures.Redrawable(key) &&
               tint_varies.find(key) == tint_varies.end();
    }

    // `tint`: the colour the picture is drawn in (a native picture may take it into its texels).
    const PictureTexture* PictureFor(const std::string& key, const Picture** picture_out,
                                     SDL_Color tint = {255, 255, 255, 255}) {
        const std::uint64_t revision = pictures.Revision(key);
        std::uint64_t tinted_before = 0;
        // A texture made from this revision stands even when the registry let its pixels go: the picture is
        // looked at without being drawn again.
        if (auto it = picture_textures.find(key); revision != 0 && it != picture_textures.end() && it->second.texture &&
                                                  it->second.revision == revision) {
            PictureTexture& e = it->second;
            if (!e.native || SameRgb(e.tint, tint) || !TakesTint(key, e.width, e.height)) {
                *picture_out = pictures.Peek(key);
                e.last_frame = frame;
                e.last_time = now;
                return &e;
            }
            // Drawn in another tint: made again in that one, unless the tint keeps changing.
            tinted_before = e.tinted_frame;
            if (frame - tinted_before < kTintSteadyFrames) tint_varies.insert(key);
        }
        const Picture* picture = pictures.Find(key);
        *picture_out = picture;
        if (!picture || picture->bitmap.Empty()) {
            ++stats->missing_pictures;
            if (warned_missing.find(key) == warned_missing.end()) {
                warned_missing.insert(key);
                spdlog::warn("renderer: no picture \"{}\"; drawing its tint", key);
            }
            return nullptr;
        }
        PictureTexture& entry = picture_textures[key];
        if (entry.texture) SDL_DestroyTexture(entry.texture);
        const Bitmap& bitmap = picture->bitmap;
        const bool opaque = Opaque(bitmap);
        SDL_Texture* native = nullptr;
        SDL_Color taken{255, 255, 255, 255};
        if (opaque && target_format != 0) {
            if (TakesTint(key, bitmap.Width(), bitmap.Height())) taken = tint;
            native = UploadNative(bitmap, taken);
        }
        entry = {native ? native : Upload(bitmap), revision, bitmap.Width(), bitmap.Height(), opaque, frame, now,
                 native != nullptr, native ? taken : SDL_Color{255, 255, 255, 255}, frame};
        if (native && SameRgb(taken, SDL_Color{255, 255, 255, 255})) entry.tinted_frame = tinted_before;
        ++stats->pictures_uploaded;
        // Larger pictures may be stretched from their pixels once more (ScaledFor), which lets them go then;
        // a native one is stretched from its texture as it is drawn.
        const bool small = entry.native || static_cast<long long>(entry.width) * entry.height < kStretchedArea;
        if (entry.texture && small && pictures.DropRedrawable(key)) {
            // Drawn art: the texture is the one copy; the registry draws it again should it be needed.
            released = true;
        } else if (entry.texture && small && after_upload) {
            after_upload(key);
            released = true;
        }
        return entry.texture ? &entry : nullptr;
    }

    static bool Opaque(const Bitmap& b) {
        for (int y = 0; y < b.Height(); ++y) {
            const Rgba8* row = b.Row(y);
            for (int x = 0; x < b.Width(); ++x)
                if (row[x].a != 255) return false;
        }
        return true;
    }

    const PictureTexture* ScaledFor(const std::string& key, const Picture& picture, int w, int h) {
        const std::string scaled_key = key + '@' + std::to_string(w) + 'x' + std::to_string(h);
        const std::uint64_t revision = pictures.Revision(key);
        ScaledTexture& entry = scaled_textures[scaled_key];
        entry.last_frame = frame;
        if (entry.picture.texture && entry.picture.revision == revision) return &entry.picture;
        if (entry.picture.texture) SDL_DestroyTexture(entry.picture.texture);
        entry.picture = {};
        // One stretched frame at a time: while another is held (a screen's background during the switch to
        // the next), this one is stretched by the renderer as it draws, until the other goes.
        for (const auto& [other_key, other] : scaled_textures) {
            if (other.picture.texture && other_key != scaled_key) return nullptr;
        }
        // Drawn art whose pixels went after its upload is drawn again to be stretched, then let go again.
        const Picture* pixels = picture.bitmap.Empty() ? pictures.Find(key) : &picture;
        if (!pixels || pixels->bitmap.Empty()) return nullptr;
        const Bitmap& bitmap = pixels->bitmap;
        // SDL only reads the source pixels; the cast does not lead to a write.
        SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<Rgba8*>(bitmap.Data()), bitmap.Width(), bitmap.Height(), 32, bitmap.Pitch(),
            SDL_PIXELFORMAT_RGBA32);
        // Stretched straight into the texture's own pixels (the software renderer locks a streaming texture in
        // place): no second frame-sized copy on the way.
        SDL_Texture* t = source ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, w, h)
                                : nullptr;
        SDL_Surface* target = nullptr;
        if (t && SDL_LockTextureToSurface(t, nullptr, &target) == 0) {
            const bool stretched = SDL_SoftStretchLinear(source, nullptr, target, nullptr) == 0;
            SDL_UnlockTexture(t);
            if (stretched) {
                SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
                entry.picture = {t, revision, w, h, Opaque(bitmap), frame, now};
                ++stats->pictures_uploaded;
                t = nullptr;
            }
        }
        if (t) SDL_DestroyTexture(t);
        if (source) SDL_FreeSurface(source);
        if (pictures.DropRedrawable(key)) released = true;
        return entry.picture.texture ? &entry.picture : nullptr;
    }

    SDL_Texture* Spark() {
        if (spark) return spark;
        Bitmap dot(32, 32);
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                const float d = Vec2{x - 15.5f, y - 15.5f}.Length() / 16.0f;
                const float a = std::clamp(1.0f - d, 0.0f, 1.0f);
                dot.Set(x, y, Rgba8{255, 255, 255, Channel(a * a)});
            }
        }
        spark = Upload(dot);
        return spark;
    }

    // --- submission ------------------------------------------------------------------------------------------

    void SetTextureModulation(SDL_Texture* t, SDL_Color c) {
        SDL_SetTextureColorMod(t, c.r, c.g, c.b);
        SDL_SetTextureAlphaMod(t, c.a);
    }

    void Submit(SDL_Texture* texture, int tex_w, int tex_h, const Affine2& m, const std::vector<Quad>& quads,
                SDL_Color color, bool opaque = false) {
        if (quads.empty() || color.a == 0) return;
        if (AxisAligned(m)) {
            if (texture) {
                SetTextureModulation(texture, color);
                // An opaque picture drawn opaque is a plain copy: no blending per pixel.
                SDL_SetTextureBlendMode(texture, opaque && color.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
            } else {
                SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
                SDL_SetRenderDrawColor(renderer, color.r, color.g, color.b, color.a);
            }
            for (const Quad& q : quads) {
                const Vec2 tl = m.Apply({q.local.min.x, q.local.max.y});
                const Vec2 br = m.Apply({q.local.max.x, q.local.min.y});
                // Edges on whole pixels, rounded the same way for every quad: the pieces of a nine-slice
                // picture (and neighbouring pictures) meet without a seam while they are scaled.
                const float x0 = std::round(tl.x), y0 = std::round(tl.y), x1 = std::round(br.x), y1 = std::round(br.y);
                const SDL_FRect dst{x0, y0, x1 - x0, y1 - y0};
                if (dst.w <= 0.0f || dst.h <= 0.0f) continue;
                if (texture) {
                    const int sx0 = static_cast<int>(std::lround(q.uv.min.x * tex_w));
                    const int sy0 = static_cast<int>(std::lround(q.uv.min.y * tex_h));
                    const int sx1 = static_cast<int>(std::lround(q.uv.max.x * tex_w));
                    const int sy1 = static_cast<int>(std::lround(q.uv.max.y * tex_h));
                    if (sx1 <= sx0 || sy1 <= sy0) continue;
                    const SDL_Rect src{sx0, sy0, sx1 - sx0, sy1 - sy0};
                    SDL_RenderCopyF(renderer, texture, &src, &dst);
                } else {
                    SDL_RenderFillRectF(renderer, &dst);
                }
                ++stats->draw_calls;
            }
            return;
        }
        vertices.clear();
        indices.clear();
        for (const Quad& q : quads) {
            const int base = static_cast<int>(vertices.size());
            const Vec2 corners[4] = {{q.local.min.x, q.local.max.y}, {q.local.max.x, q.local.max.y},
                                     {q.local.max.x, q.local.min.y}, {q.local.min.x, q.local.min.y}};
            const Vec2 uvs[4] = {q.uv.min, {q.uv.max.x, q.uv.min.y}, q.uv.max, {q.uv.min.x, q.uv.max.y}};
            for (int i = 0; i < 4; ++i) {
                const Vec2 p = m.Apply(corners[i]);
                vertices.push_back(SDL_Vertex{{p.x, p.y}, color, {uvs[i].x, uvs[i].y}});
            }
            for (int i : {0, 1, 2, 0, 2, 3}) indices.push_back(base + i);
        }
        SubmitGeometry(texture);
    }

    void SubmitGeometry(SDL_Texture* texture) {
        if (vertices.empty()) return;
        if (texture) {
            SetTextureModulation(texture, SDL_Color{255, 255, 255, 255});
            SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        }
        SDL_RenderGeometry(renderer, texture, vertices.data(), static_cast<int>(vertices.size()), indices.data(),
                           static_cast<int>(indices.size()));
        ++stats->draw_calls;
    }

    // --- images ----------------------------------------------------------------------------------------------

    void DrawImage(const DrawItem& item, const Affine2& m) {
        const Image& image = *item.image;
        const Rect r = item.rect;
        if (r.Width() <= 0.0f || r.Height() <= 0.0f) return;
        SDL_Color color = ToSdl(image.tint, item.alpha);
        if (color.a == 0) return;
        const float fill = std::clamp(image.fill, 0.0f, 1.0f);
        if (fill <= 0.0f) return;

        SDL_Texture* texture = nullptr;
        int tw = 0, th = 0;
        bool opaque = false;
        bool native = false;
        const Picture* picture = nullptr;
        if (!image.picture.empty()) {
            if (const PictureTexture* t = PictureFor(image.picture, &picture, color)) {
                texture = t->texture;
                tw = t->width;
                th = t->height;
                opaque = t->opaque;
                native = t->native;
                // The tint is in the texels already.
                if (native && SameRgb(t->tint, color)) color.r = color.g = color.b = 255;
            }
        }
        if (texture && software && !native && fill >= 1.0f && !picture->slice.Any() &&
            (!picture->bitmap.Empty() || pictures.Redrawable(image.picture)) && AxisAligned(m)) {
            const int w = static_cast<int>(std::lround(m.a * r.Width()));
            const int h = static_cast<int>(std::lround(-m.d * r.Height()));
            constexpr int kLargeArea = 150'000;   // pixels; a quarter of a 1280 x 720 frame and more
            if (w * h >= kLargeArea && (std::abs(w - tw) > 1 || std::abs(h - th) > 1)) {
                if (const PictureTexture* scaled = ScaledFor(image.picture, *picture, w, h)) {
                    texture = scaled->texture;
                    tw = scaled->width;
                    th = scaled->height;
                }
            }
        }

        if (fill < 1.0f && image.fill_method == FillMethod::Radial360) return DrawRadial(texture, m, r, fill, color);

        std::vector<Quad> quads;
        if (fill < 1.0f) {
            Quad q{r, {{0, 0}, {1, 1}}};
            if (image.fill_method == FillMethod::Horizontal) {
                q.local.max.x = r.min.x + r.Width() * fill;
                q.uv.max.x = fill;
            } else {
                q.local.max.y = r.min.y + r.Height() * fill;
                q.uv.min.y = 1.0f - fill;
            }
            quads.push_back(q);
        } else if (texture && picture && picture->slice.Any()) {
            NineSlice(*picture, tw, th, r, quads);
        } else {
            quads.push_back({r, {{0, 0}, {1, 1}}});
        }
        Submit(texture, tw, th, m, quads, color, opaque);
    }

    // `tw` x `th`: the picture's size in texels (its texture's; the registry may have let its pixels go).
    void NineSlice(const Picture& picture, int tw, int th, Rect r, std::vector<Quad>& quads) {
        const float unit = picture.texels_per_unit > 0.0f ? picture.texels_per_unit : 1.0f;
        const float w = static_cast<float>(tw);
        const float h = static_cast<float>(th);
        const SliceBorders& s = picture.slice;
        const auto xs = Split(r.min.x, r.max.x, s.left / unit, s.right / unit);
        // Local y grows upward, so the bottom border comes first.
        const auto ys = Split(r.min.y, r.max.y, s.bottom / unit, s.top / unit);
        const float us[4] = {0.0f, s.left / w, 1.0f - s.right / w, 1.0f};
        const float vs[4] = {1.0f, 1.0f - s.bottom / h, s.top / h, 0.0f};
        for (int iy = 0; iy < 3; ++iy) {
            for (int ix = 0; ix < 3; ++ix) {
                const Rect local{{xs[ix].lo, ys[iy].lo}, {xs[ix].hi, ys[iy].hi}};
                if (local.Width() <= 0.0f || local.Height() <= 0.0f) continue;
                quads.push_back({local, {{us[ix], vs[iy + 1]}, {us[ix + 1], vs[iy]}}});
            }
        }
    }

    void DrawRadial(SDL_Texture* texture, const Affine2& m, Rect r, float fill, SDL_Color color) {
        const Vec2 c = r.Center();
        const float hw = r.Width() * 0.5f, hh = r.Height() * 0.5f;
        // phi: clockwise angle from the top, in radians, as the eye sees it on a screen with y up.
        auto boundary = [&](float phi) {
            const float dx = std::sin(phi), dy = std::cos(phi);
            const float tx = std::abs(dx) > 1e-6f ? hw / std::abs(dx) : 1e9f;
            const float ty = std::abs(dy) > 1e-6f ? hh / std::abs(dy) : 1e9f;
            const float t = std::min(tx, ty);
            return Vec2{c.x + dx * t, c.y + dy * t};
        };
        const float corner = std::atan2(hw, hh);
        const float pi = std::numbers::pi_v<float>;
        const float corners[4] = {corner, pi - corner, pi + corner, 2.0f * pi - corner};
        const float end = fill * 2.0f * pi;
        std::vector<Vec2> rim{boundary(0.0f)};
        for (float k : corners) {
            if (k < end) rim.push_back(boundary(k));
        }
        rim.push_back(boundary(end));

        auto vertex = [&](Vec2 local) {
            const Vec2 p = m.Apply(local);
            const float u = (local.x - r.min.x) / r.Width();
            const float v = 1.0f - (local.y - r.min.y) / r.Height();
            return SDL_Vertex{{p.x, p.y}, color, {u, v}};
        };
        vertices.clear();
        indices.clear();
        vertices.push_back(vertex(c));
        for (Vec2 p : rim) vertices.push_back(vertex(p));
        for (int i = 1; i + 1 < static_cast<int>(vertices.size()); ++i) {
            indices.push_back(0);
            indices.push_back(i);
            indices.push_back(i + 1);
        }
        SubmitGeometry(texture);
    }

    // --- text ------------------------------------------------------------------------------------------------

    const TextTexture* TextFor(const std::string& text, int px, bool bold, int wrap, TextAlign align) {
        std::string key = std::to_string(px) + '|' + (bold ? 'b' : 'r') + '|' + std::to_string(wrap) + '|' +
                          std::to_string(static_cast<int>(align)) + '|' + text;
        if (auto it = text_textures.find(key); it != text_textures.end()) {
            it->second.last_frame = frame;
            it->second.last_time = now;
            return &it->second;
        }
        SDL_Surface* surface =
            fonts.RenderSurface(text, px, bold ? FontWeight::Bold : FontWeight::Regular, wrap, align);
        if (!surface) return nullptr;
        SDL_Texture* t = SDL_CreateTextureFromSurface(renderer, surface);
        const int w = surface->w, h = surface->h;
        SDL_FreeSurface(surface);
        if (!t) return nullptr;
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
        ++stats->texts_rasterised;
        return &(text_textures[std::move(key)] = TextTexture{t, w, h, frame, now});
    }

    // A text at `size` (local units) in a box `r`: its texture and the size of one texture pixel.
    struct SizedText {
        const TextTexture* texture = nullptr;
        float texel = 1.0f;
    };
    // The wrap width in texture pixels for `content` at `px`: 0 (one line, a texture as wide as the text, not
    // as the box) when it has no line break and fits the box's width anyway.
    int WrapWidth(const std::string& content, int px, bool bold, float texel, Rect r, bool wrap_words) {
        if (!wrap_words || r.Width() <= 0.0f) return 0;
        const int wrap = std::max(1, static_cast<int>(std::floor(r.Width() / texel)));
        if (content.find('\n') == std::string::npos &&
            fonts.Measure(content, px, bold ? FontWeight::Bold : FontWeight::Regular).width <= wrap) {
            return 0;
        }
        return wrap;
    }

    SizedText Rasterise(const std::string& content, const Text& style, float size, Rect r, float pixel_scale,
                        bool wrap_words) {
        const int px = QuantisedPixelSize(size * pixel_scale);
        const float texel = size / static_cast<float>(px);   // local units per texture pixel
        const int wrap = WrapWidth(content, px, style.bold, texel, r, wrap_words);
        return {TextFor(content, px, style.bold, wrap, style.align), texel};
    }

    // The size a text would take, in local units, without keeping a texture of it.
    struct Extent {
        bool ok = false;
        float w = 0.0f, h = 0.0f;
    };
    Extent MeasureText(const std::string& content, const Text& style, float size, Rect r, float pixel_scale,
                       bool wrap_words) {
        const int px = QuantisedPixelSize(size * pixel_scale);
        const float texel = size / static_cast<float>(px);
        const FontWeight weight = style.bold ? FontWeight::Bold : FontWeight::Regular;
        const int wrap = WrapWidth(content, px, style.bold, texel, r, wrap_words);
        if (wrap == 0 && content.find('\n') == std::string::npos) {
            const TextExtent e = fonts.Measure(content, px, weight);
            return {e.width > 0, e.width * texel, e.height * texel};
        }
        SDL_Surface* surface = fonts.RenderSurface(content, px, weight, wrap, style.align);
        if (!surface) return {};
        const Extent out{true, surface->w * texel, surface->h * texel};
        SDL_FreeSurface(surface);
        return out;
    }

    static bool FitsBox(const Extent& e, Rect r, float size) {
        const float w = e.w, h = e.h;
        const bool wide_ok = r.Width() <= 0.0f || w <= r.Width() + 0.5f;
        // A line's height includes the font's leading: a quarter of the size of slack.
        const bool high_ok = r.Height() <= 0.0f || h <= r.Height() + size * 0.25f + 0.5f;
        return wide_ok && high_ok;
    }

    // Text that does not fit its box is drawn smaller, down to kMinFitScale of its size; what still does not
    // fit is cut on one line with an ellipsis. The outcome is kept per text and box.
    static constexpr float kMinFitScale = 0.55f;

    const Fitted& FitText(const std::string& content, const Text& style, Rect r, float pixel_scale) {
        std::string key = std::to_string(style.size) + '|' + (style.bold ? 'b' : 'r') + '|' +
                          (style.wrap == TextWrap::Words ? 'w' : 'n') + '|' + std::to_string(r.Width()) + 'x' +
                          std::to_string(r.Height()) + '@' + std::to_string(pixel_scale) + '|' + content;
        if (auto it = fitted.find(key); it != fitted.end()) {
            it->second.last_frame = frame;
            return it->second;
        }
        Fitted out{style.size, style.wrap == TextWrap::Words, content, frame};
        const bool boxed = r.Width() > 0.0f || r.Height() > 0.0f;
        if (boxed) {
            bool done = false;
            for (float size = style.size; size >= style.size * kMinFitScale - 1e-3f; size *= 0.92f) {
                const Extent e = MeasureText(content, style, size, r, pixel_scale, out.wrap);
                if (!e.ok) break;
                if (FitsBox(e, r, size)) {
                    out.size = size;
                    done = true;
                    break;
                }
            }
            if (!done) {
                // One line at the smallest size, cut to the box's width.
                out.size = style.size * kMinFitScale;
                out.wrap = false;
                std::string cut = content;
                for (auto& c : cut) if (c == '\n') c = ' ';
                while (!cut.empty()) {
                    const Extent e = MeasureText(cut, style, out.size, r, pixel_scale, false);
                    if (!e.ok || FitsBox(e, r, out.size)) break;
                    // Drop the last code point (and the ellipsis added before), then add the ellipsis again.
                    if (cut.size() >= 3 && cut.compare(cut.size() - 3, 3, "\u2026") == 0) cut.resize(cut.size() - 3);
                    std::size_t end = cut.size() - 1;
                    while (end > 0 && (static_cast<unsigned char>(cut[end]) & 0xC0) == 0x80) --end;
                    cut.resize(end);
                    while (!cut.empty() && cut.back() == ' ') cut.pop_back();
                    if (cut.empty()) break;
                    cut += "\u2026";
                }
                out.text = cut;
            }
        }
        return fitted[std::move(key)] = std::move(out);
    }

    // Draws `content` in the style of `style` inside `r`; returns the drawn block's local rectangle.
    std::optional<Rect> DrawTextBlock(const std::string& content, const Text& style, Rect r, const Affine2& world,
                                      const Affine2& m, float alpha, bool fit = true) {
        if (content.empty() || style.size <= 0.0f) return std::nullopt;
        const float pixel_scale = viewport_scale * std::sqrt(std::abs(world.Determinant()));
        if (pixel_scale <= 1e-4f) return std::nullopt;
        const Fitted fitted_text = fit ? FitText(content, style, r, pixel_scale)
                                       : Fitted{style.size, style.wrap == TextWrap::Words, content, frame};
        const SizedText sized = Rasterise(fitted_text.text, style, fitted_text.size, r, pixel_scale, fitted_text.wrap);
        const TextTexture* t = sized.texture;
        if (!t) return std::nullopt;
        const float texel = sized.texel;
        const float w = t->width * texel, h = t->height * texel;
        float left = r.Center().x - w * 0.5f;
        if (style.align == TextAlign::Left) left = r.min.x;
        if (style.align == TextAlign::Right) left = r.max.x - w;
        float top = r.Center().y + h * 0.5f;
        if (style.vertical_align == TextVerticalAlign::Top) top = r.max.y;
        if (style.vertical_align == TextVerticalAlign::Bottom) top = r.min.y + h;
        const Rect block{{left, top - h}, {left + w, top}};
        Submit(t->texture, t->width, t->height, m, {Quad{block, {{0, 0}, {1, 1}}}}, ToSdl(style.color, alpha));
        return block;
    }

    void DrawField(const DrawItem& item, const Affine2& m, const DrawOptions& options) {
        const TextField& field = *item.node->GetTextField();
        Text style;
        if (item.text) {
            style = *item.text;
        } else {
            style.size = std::clamp(item.rect.Height() * 0.5f, 12.0f, 40.0f);
            style.color = Color{0.12f, 0.12f, 0.14f, 1.0f};
            style.align = TextAlign::Left;
            style.wrap = TextWrap::None;
        }
        const float inset = std::min(8.0f, item.rect.Width() * 0.05f);
        Rect r = item.rect;
        r.min.x += inset;
        r.max.x -= inset;
        const bool empty = field.text.empty();
        float alpha = item.alpha;
        if (empty) alpha *= 0.5f;
        const std::optional<Rect> block =
            DrawTextBlock(empty ? field.placeholder : field.text, style, r, item.world, m, alpha, false);
        const bool caret_on = std::fmod(options.time, 1.0) < 0.55;
        if (options.focused != item.node || !caret_on) return;
        float x = r.min.x;
        if (!empty && block) x = block->max.x;
        else if (style.align == TextAlign::Center) x = r.Center().x;
        else if (style.align == TextAlign::Right) x = r.max.x;
        const float half = style.size * 0.6f;
        const float cy = block && !empty ? block->Center().y : r.Center().y;
        const Rect caret{{x + 1.0f, cy - half}, {x + 3.0f, cy + half}};
        Submit(nullptr, 0, 0, m, {Quad{caret, {}}}, ToSdl(style.color, item.alpha));
    }

    // --- particles -------------------------------------------------------------------------------------------

    // An emitter draws a few sprites that leave random points of its rectangle, rise and fall under gravity and
    // fade over their life; a wide emitter (a shower) lets them drift down instead. Each particle's path is a
    // hash of the node and its life cycle, so frames are stable and every cycle differs.
    void DrawParticles(const DrawItem& item, const Affine2& m, double time) {
        SDL_Texture* texture = nullptr;
        int tw = 32, th = 32;
        Color tint{1.0f, 0.85f, 0.35f, 1.0f};
        if (item.image && !item.image->picture.empty()) {
            const Picture* picture = nullptr;
            if (const PictureTexture* t = PictureFor(item.image->picture, &picture)) {
                texture = t->texture;
                tw = t->width;
                th = t->height;
                tint = item.image->tint;
            }
        }
        if (!texture) texture = Spark();
        if (!texture) return;
        const Rect r = item.rect.Width() > 0.0f ? item.rect : Rect{{-20, -20}, {20, 20}};
        const float w = r.Width(), h = r.Height();
        const bool shower = w > 400.0f;
        const int count = std::clamp(static_cast<int>(12.0f + w * h / 4000.0f), 12, 60);
        const float size = std::clamp(std::min(w, h) * 0.3f, 8.0f, 20.0f);
        constexpr double kLife = 1.6;
        const auto seed = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(item.node) >> 4);
        auto hash = [](std::uint32_t h) {
            h ^= h >> 16;
            h *= 0x7feb352du;
            h ^= h >> 15;
            h *= 0x846ca68bu;
            h ^= h >> 16;
            return h;
        };
        auto unit = [](std::uint32_t h) { return static_cast<float>(h & 0xFFFF) / 65535.0f; };
        for (int i = 0; i < count; ++i) {
            const double cycle_f = time / kLife + static_cast<double>(i) / count;
            const auto cycle = static_cast<std::uint32_t>(std::floor(cycle_f));
            const float t = static_cast<float>((cycle_f - std::floor(cycle_f)) * kLife);
            const std::uint32_t h1 = hash(seed ^ (static_cast<std::uint32_t>(i) * 0x9E3779B9u) ^ (cycle * 0x85EBCA6Bu));
            const std::uint32_t h2 = hash(h1 + 0x68E31DA4u);
            Vec2 p{Lerp(r.min.x, r.max.x, unit(h1)), Lerp(r.min.y, r.max.y, unit(h1 >> 16))};
            if (shower) {
                p = p + Vec2{(unit(h2) - 0.5f) * 60.0f * t, -120.0f * t - 60.0f * t * t};
            } else {
                const float angle = 0.5f + unit(h2) * 2.14f;   // radians, upward and outward
                const float speed = 180.0f + 220.0f * unit(h2 >> 16);
                p = p + Vec2{std::cos(angle) * speed * t, std::sin(angle) * speed * t - 300.0f * t * t};
            }
            const float half = size * (0.6f + 0.4f * unit(h1 >> 8));
            const Quad sprite{{{p.x - half, p.y - half}, {p.x + half, p.y + half}}, {{0, 0}, {1, 1}}};
            const float fade = 1.0f - t / static_cast<float>(kLife);
            Submit(texture, tw, th, m, {sprite}, ToSdl({tint.r, tint.g, tint.b, tint.a * fade}, item.alpha));
        }
    }

    // --- clipping --------------------------------------------------------------------------------------------

    void ApplyClip() {
        if (clips.empty()) SDL_RenderSetClipRect(renderer, nullptr);
        else SDL_RenderSetClipRect(renderer, &clips.back().rect);
    }

    void PushClip(int depth, const Affine2& m, Rect r) {
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        for (Vec2 corner : {r.min, r.max, Vec2{r.min.x, r.max.y}, Vec2{r.max.x, r.min.y}}) {
            const Vec2 p = m.Apply(corner);
            x0 = std::min(x0, p.x);
            y0 = std::min(y0, p.y);
            x1 = std::max(x1, p.x);
            y1 = std::max(y1, p.y);
        }
        SDL_Rect rect{static_cast<int>(std::floor(x0)), static_cast<int>(std::floor(y0)), 0, 0};
        rect.w = std::max(0, static_cast<int>(std::ceil(x1)) - rect.x);
        rect.h = std::max(0, static_cast<int>(std::ceil(y1)) - rect.y);
        if (!clips.empty()) {
            SDL_Rect both;
            if (!SDL_IntersectRect(&rect, &clips.back().rect, &both)) both = SDL_Rect{rect.x, rect.y, 0, 0};
            rect = both;
        }
        clips.push_back({depth, rect});
        ApplyClip();
    }

    // A background stretched to the screen is a whole frame of pixels: it goes as soon as a drawn frame
    // does without it (switching screens back stretches it again, once). True when one went.
    bool SweepScaled() {
        bool freed = false;
        for (auto it = scaled_textures.begin(); it != scaled_textures.end();) {
            if (it->second.last_frame != frame) {
                freed = true;
                SDL_DestroyTexture(it->second.picture.texture);
                it = scaled_textures.erase(it);
            } else {
                ++it;
            }
        }
        return freed;
    }

    // Frees texts, fitted layouts and drawn art's textures that have gone unused for a while; true when a
    // texture went.
    bool SweepUnused() {
        bool freed = false;
        for (auto it = text_textures.begin(); it != text_textures.end();) {
            const std::uint64_t frames = frame - it->second.last_frame;
            if (frames > kTextKeepFrames ||
                (frames > kPictureKeepMinFrames && now - it->second.last_time > kTextKeepSeconds)) {
                freed = true;
                SDL_DestroyTexture(it->second.texture);
                it = text_textures.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = fitted.begin(); it != fitted.end();) {
            if (frame - it->second.last_frame > kTextKeepFrames) it = fitted.erase(it);
            else ++it;
        }
        for (auto it = picture_textures.begin(); it != picture_textures.end();) {
            // Long unused in drawn frames, or a while unused on a screen that draws seldom (an idle table).
            const std::uint64_t frames = frame - it->second.last_frame;
            // A large one goes sooner on both counts.
            const bool large = static_cast<long long>(it->second.width) * it->second.height >= kLargePictureTexels;
            const std::uint64_t keep_frames = large ? kLargePictureKeepFrames : kPictureKeepFrames;
            const double keep_seconds = large ? kLargePictureKeepSeconds : kPictureKeepSeconds;
            const bool stale = frames > keep_frames ||
                               (frames > kPictureKeepMinFrames && now - it->second.last_time > keep_seconds);
            if (stale && pictures.Redrawable(it->first)) {
                freed = true;
                SDL_DestroyTexture(it->second.texture);
                pictures.DropRedrawable(it->first);
                it = picture_textures.erase(it);
            } else {
                ++it;
            }
        }
        return freed;
    }
};

namespace {

// 64-bit FNV-1a over the fields' bytes: quick, and a collision only costs one frame that is not redrawn.
struct Fingerprint {
    std::uint64_t h = 1469598103934665603ull;
    void Bytes(const void* data, std::size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < n; ++i) {
            h ^= p[i];
            h *= 1099511628211ull;
        }
    }
    template <class T> void Add(const T& value) { Bytes(&value, sizeof value); }
    void Add(const std::string& s) {
        Add(s.size());
        Bytes(s.data(), s.size());
    }
    void Add(Color c) {
        Add(c.r), Add(c.g), Add(c.b), Add(c.a);
    }
};

}  // namespace

std::uint64_t SceneSignature(const Node& root, const Pictures& pictures, const Viewport& viewport,
                             const DrawOptions& options) {
    Fingerprint f;
    f.Add(viewport.width);
    f.Add(viewport.height);
    f.Add(pictures.Generation());
    f.Add(options.clear);
    WalkDrawables(root, [&](const DrawItem& item) {
        f.Add(item.node);
        f.Add(item.depth);
        f.Add(item.world.a), f.Add(item.world.b), f.Add(item.world.c), f.Add(item.world.d);
        f.Add(item.world.tx), f.Add(item.world.ty);
        f.Add(item.alpha);
        f.Add(item.rect.min.x), f.Add(item.rect.min.y), f.Add(item.rect.max.x), f.Add(item.rect.max.y);
        if (const Image* image = item.image) {
            f.Add(image->picture);
            f.Add(image->tint);
            f.Add(image->fill);
            f.Add(image->fill_method);
        }
        if (const Text* text = item.text) {
            f.Add(text->text);
            f.Add(text->size);
            f.Add(text->color);
            f.Add(text->align), f.Add(text->vertical_align), f.Add(text->wrap), f.Add(text->bold);
        }
        if (item.particles && item.particles->playing) f.Add(options.time);
        if (const TextField* field = item.node->GetTextField()) {
            f.Add(field->text);
            f.Add(field->placeholder);
            if (options.focused == item.node) f.Add(std::fmod(options.time, 1.0) < 0.55);
        }
    });
    return f.h;
}

SceneDrawer::SceneDrawer(SDL_Renderer* renderer, const Pictures& pictures, FontLibrary& fonts,
                         std::uint32_t target_format)
    : impl_(std::make_unique<Impl>(renderer, pictures, fonts, target_format)) {}

SceneDrawer::~SceneDrawer() = default;

void SceneDrawer::ForgetTextures() { impl_->Forget(); }

void SceneDrawer::SetAfterUpload(std::function<void(const std::string&)> after_upload) {
    impl_->after_upload = std::move(after_upload);
}

std::size_t SceneDrawer::CachedTexts() const { return impl_->text_textures.size(); }

SceneDrawer::TextureBytes SceneDrawer::CachedBytes() const {
    TextureBytes bytes;
    const auto texels = [](int w, int h) { return static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4; };
    for (const auto& [key, t] : impl_->picture_textures) bytes.pictures += t.texture ? texels(t.width, t.height) : 0;
    for (const auto& [key, t] : impl_->scaled_textures) bytes.scaled += t.picture.texture ? texels(t.picture.width, t.picture.height) : 0;
    for (const auto& [key, t] : impl_->text_textures) bytes.texts += t.texture ? texels(t.width, t.height) : 0;
    return bytes;
}

std::size_t SceneDrawer::CachedPictures() const { return impl_->picture_textures.size(); }

void SceneDrawer::Draw(const Node& root, const Viewport& viewport, const DrawOptions& options) {
    Impl& d = *impl_;
    stats_ = {};
    d.stats = &stats_;
    ++d.frame;
    d.now = options.time;
    d.to_pixels = viewport.WorldToPixels();
    d.viewport_scale = viewport.scale;
    d.clips.clear();
    SDL_RenderSetClipRect(d.renderer, nullptr);
    SDL_SetRenderDrawBlendMode(d.renderer, SDL_BLENDMODE_NONE);
    const SDL_Color clear = ToSdl(options.clear, 1.0f);
    SDL_SetRenderDrawColor(d.renderer, clear.r, clear.g, clear.b, 255);
    SDL_RenderClear(d.renderer);

    WalkDrawables(root, [&](const DrawItem& item) {
        ++stats_.nodes;
        if (!d.clips.empty() && d.clips.back().depth >= item.depth) {
            while (!d.clips.empty() && d.clips.back().depth >= item.depth) d.clips.pop_back();
            d.ApplyClip();
        }
        const Affine2 m = d.to_pixels * item.world;
        // Screens hide by scaling to nothing; such a node covers no pixel and needs no texture.
        if (std::abs(m.Determinant()) < 1e-9f) return;
        // An emitter's image is its particles' sprite, not a picture of its own.
        if (item.particles) {
            if (item.particles->playing) d.DrawParticles(item, m, options.time);
        } else if (item.image) {
            d.DrawImage(item, m);
        }
        if (item.node->GetTextField()) d.DrawField(item, m, options);
        else if (item.text) d.DrawTextBlock(item.text->text, *item.text, item.rect, item.world, m, item.alpha);
        if (item.node->ClipsChildren()) d.PushClip(item.depth, m, item.rect);
    });
    SDL_RenderSetClipRect(d.renderer, nullptr);
    // Large textures (a background stretched to the screen) leave a hole the allocator would keep.
    const bool scaled_freed = d.SweepScaled();
    // Every 10 drawn frames, or every second on a screen that draws less often than that.
    const bool sweep = d.frame % 10 == 0 || d.now - d.last_sweep >= 1.0;
    if (sweep) d.last_sweep = d.now;
    const bool texts_freed = sweep && d.SweepUnused();
    if (scaled_freed || texts_freed || d.released) ReleaseFreedMemory();
    d.released = false;
}

}  // namespace engine
