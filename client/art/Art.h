#pragma once
// The client's art and sounds, made by the program (none is supplied): card faces and back, the table's
// pieces, panels and buttons, avatars, gifts, backgrounds and the splash, and the synthesised sounds. Keys are
// the names the screens use (client/table/TableLayout.h lists the table's). A program registers the art at
// start-up and each picture is drawn when a screen first shows it.
//
//   engine::Pictures pictures;
//   engine::FontLibrary fonts;
//   client::art::AddAll(pictures, fonts);           // registers only; pictures are drawn on first lookup
//   client::art::DrawAll(pictures, fonts);          // or all at once: tens of milliseconds; see ArtReport
//   client::art::LoadSounds(engine.GetAudio());     // clips by key, and the interface clip list

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Audio.h"
#include "engine/sdl/Fonts.h"
#include "engine/core/Pictures.h"

namespace client::art {

// Every synthesised clip is mono at this rate: an audio device opened at the same format holds the clips as
// they are, where a 44.1 kHz stereo one would keep each converted at four times the size.
inline constexpr int kSoundRate = 22050;
inline constexpr int kSoundChannels = 1;

struct ArtOptions {
    float scale = 1.5f;              // texels per reference pixel for pictures shown at their own size
    float background_scale = 0.5f;   // the same for full-screen backgrounds (smooth gradients upscale well)
    int threads = 0;                 // drawing threads; 0: half the processors (at most one per job)
};

struct ArtReport {
    std::size_t pictures = 0;        // pictures added
    std::size_t bytes = 0;           // their pixel memory
    double seconds = 0.0;            // time spent drawing
};

// Registers every picture in `pictures`, each drawn the first time it is looked up (Pictures::AddDrawer),
// replacing pictures of the same keys; `fonts` must outlive the registry's drawers. Returns how many.
std::size_t AddAll(engine::Pictures& pictures, engine::FontLibrary& fonts, const ArtOptions& options = {});
// Draws every picture into `pictures` now, on several threads, replacing pictures of the same keys.
ArtReport DrawAll(engine::Pictures& pictures, engine::FontLibrary& fonts, const ArtOptions& options = {});

// The interface sounds by PlaySFX index (0 any button, 1 boot collected or a turn, 2 dashboard coins, 3 chips
// credited, 4 spare, 5 popup opens, 6 popup closes): the keys GS plays them by.
const std::vector<std::string>& InterfaceClipKeys();
// Every clip LoadSounds makes: the interface sounds, "card-deal", "card-land", "spades-broken", "win", "lose",
// "blast-0" .. "blast-2", "searching-loop" (the player search), and the background music "bg".
std::vector<std::string> ClipKeys();
// Synthesises every clip into `audio` and sets its clip list to InterfaceClipKeys().
void LoadSounds(engine::Audio& audio);
// The same in two steps, so that the synthesis can run on another thread: every clip by key, then loaded.
using ClipSet = std::vector<std::pair<std::string, engine::Clip>>;
ClipSet SynthesiseAll();
void LoadSounds(engine::Audio& audio, ClipSet clips);
// Every clip as a maker in `audio` (Audio::AddClipMaker: synthesised when first played), and the clip list.
void AddSounds(engine::Audio& audio);
// One clip by key, synthesised; an unknown key gives an empty clip.
engine::Clip SynthesiseClip(const std::string& key);

}  // namespace client::art
