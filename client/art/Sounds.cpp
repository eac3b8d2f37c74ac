// Synthesised sounds: short clicks, chimes, whooshes and a quiet looping pad for the background music. Mono,
// 22050 Hz, 16-bit. Every clip is made from a few primitives: tones with an envelope and a pitch sweep,
// and filtered noise bursts; noise is seeded, so a clip is the same on every start.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <numbers>
#include <vector>

#include "client/art/Art.h"

namespace client::art {

namespace {

constexpr int kRate = kSoundRate;
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// A mono mix buffer in floats. Tone and Noise add into it, so overlapping sounds mix and the sum
// may pass 1.0 until Finish rescales it. The length is fixed by the constructor; whatever a sound
// would write past the end is dropped.
class Track {
public:
    explicit Track(float seconds) : samples_(static_cast<std::size_t>(seconds * kRate), 0.0f) {}

    // A tone from `start` for `length` seconds, sweeping `from_hz` to `to_hz`, with an attack and an exponential
    // decay. `partials` adds overtones (ratio, relative level) for bells and metal.
    void Tone(float start, float length, float from_hz, float to_hz, float level, float attack, float decay,
              std::initializer_list<std::pair<float, float>> partials = {}) {
        const int first = static_cast<int>(start * kRate);
        const int count = static_cast<int>(length * kRate);
        // The phase is summed sample by sample so that a sweep has the right pitch at each moment.
        // Taking sin(2π·hz·t) with a changing hz would move twice as far: a sweep from 1500 to 900
        // Hz would end at 300 Hz.
        float phase = 0.0f;
        for (int i = 0; i < count; ++i) {
            const std::size_t at = static_cast<std::size_t>(first + i);
            if (at >= samples_.size()) break;
            const float t = static_cast<float>(i) / kRate;
            const float hz = from_hz + (to_hz - from_hz) * (t / length);
            phase += kTwoPi * hz / kRate;
            float v = std::sin(phase);
            // The overtones run on multiples of the same phase, so they follow the sweep. Their
            // levels add to the fundamental's: with kBell the sum can reach 1 + 0.35 + 0.12 = 1.47
            // times `level`.
            for (auto [ratio, amount] : partials) v += amount * std::sin(phase * ratio);
            samples_[at] += v * level * Envelope(t, length, attack, decay);
        }
    }

    // Noise from `start` for `length` seconds through a one-pole band: `low_hz` removes rumble, `high_hz`
    // removes hiss (the cut-offs may sweep to `high_end_hz` over the burst).
    void Noise(float start, float length, float low_hz, float high_hz, float high_end_hz, float level, float attack,
               float decay, std::uint32_t seed) {
        const int first = static_cast<int>(start * kRate);
        const int count = static_cast<int>(length * kRate);
        // The generator below shifts and xors its own state, and a state of zero would stay zero,
        // so the lowest bit is forced on. Seeds that differ only in that bit therefore give the
        // same noise, as 100 and 101 do.
        std::uint32_t h = seed | 1u;
        float lp = 0.0f, hp_in = 0.0f, hp_out = 0.0f;
        for (int i = 0; i < count; ++i) {
            const std::size_t at = static_cast<std::size_t>(first + i);
            if (at >= samples_.size()) break;
            h ^= h << 13;
            h ^= h >> 17;
            h ^= h << 5;
            // Maps the low 16 bits to -1..1: 0 gives -1 and 65535 gives 65535 / 32767.5 - 1 = 1.
            const float white = (h & 0xFFFF) / 32767.5f - 1.0f;
            const float t = static_cast<float>(i) / kRate;
            const float cutoff = high_hz + (high_end_hz - high_hz) * (t / length);
            // How far the low-pass moves towards its input per sample; worked out anew each time
            // because the cut-off sweeps. At 1200 Hz it is about 0.29, at 5000 Hz about 0.76, so a
            // higher cut-off follows the noise more closely.
            const float a_lp = 1.0f - std::exp(-kTwoPi * cutoff / kRate);
            lp += a_lp * (white - lp);
            const float a_hp = std::exp(-kTwoPi * low_hz / kRate);
            // The high-pass passes on changes of the low-passed signal and lets a steady value die
            // away. hp_in has to hold the previous sample here, so it is updated only afterwards.
            hp_out = a_hp * (hp_out + lp - hp_in);
            hp_in = lp;
            samples_[at] += hp_out * level * Envelope(t, length, attack, decay);
        }
    }

    // Folds everything past `loop_seconds` back onto the start, so that the clip repeats without a seam.
    void FoldLoop(float loop_seconds) {
        // The loop has to be at least one sample long, because the index below is taken modulo n.
        // With a loop longer than the track nothing is folded and the size stays as it is.
        const std::size_t n = static_cast<std::size_t>(loop_seconds * kRate);
        // Reads only at n and beyond and writes only below n, so no folded value is read again.
        // For Music, a 10 s track with an 8 s loop, the last two seconds land on the first two.
        for (std::size_t i = n; i < samples_.size(); ++i) samples_[i % n] += samples_[i];
        samples_.resize(std::min(n, samples_.size()));
    }

    // Scales the mix so that its loudest sample reaches `peak`, which makes the levels given to
    // Tone and Noise relative within one clip. A loudest sample of 1.4 with a peak of 0.7 gives a
    // gain of 0.5. The gain stops at 4, so a very quiet mix stays below the peak, and the small
    // starting value of `max` avoids a division by zero for silence.
    engine::Clip Finish(float peak = 0.7f) const {
        float max = 1e-6f;
        for (float v : samples_) max = std::max(max, std::abs(v));
        const float gain = std::min(peak / max, 4.0f);
        engine::Clip clip;
        clip.sample_rate = kRate;
        clip.channels = kSoundChannels;
        clip.samples.reserve(samples_.size());
        for (float v : samples_) {
            // The clamp comes before the conversion, as a value outside the 16-bit range would not
            // survive it. Full scale is 32767 on both sides, so -32768 is not produced.
            clip.samples.push_back(static_cast<std::int16_t>(std::lround(std::clamp(v * gain, -1.0f, 1.0f) * 32767.0f)));
        }
        return clip;
    }

private:
    // Multiplies a linear rise, an exponential fall and a closing fade. The fall starts once the
    // attack is over, and `decay` is its time constant: that many seconds later about 37% is left.
    // An attack or decay of zero switches that part off.
    static float Envelope(float t, float length, float attack, float decay) {
        const float rise = attack > 0.0f ? std::min(t / attack, 1.0f) : 1.0f;
        const float fall = decay > 0.0f ? std::exp(-(t - std::min(t, attack)) / decay) : 1.0f;
        // A short fade at the very end keeps the clip from clicking when it is cut.
        const float tail = std::clamp((length - t) / 0.006f, 0.0f, 1.0f);
        return rise * fall * tail;
    }

    std::vector<float> samples_;
};

// Equal temperament: twelve semitones double the frequency. Note(3) is about 523 Hz, Note(-12) is
// 220 Hz. The divisor is a float, since integer division would drop the steps inside an octave.
float Note(int semitones_from_a4) { return 440.0f * std::pow(2.0f, semitones_from_a4 / 12.0f); }

// The ratios are not whole numbers, which gives the struck, bell-like colour. The arrays behind
// these lists live as long as the namespace-scope lists themselves, so passing one to Tone by
// value is cheap and leaves nothing dangling.
const std::initializer_list<std::pair<float, float>> kBell = {{2.76f, 0.35f}, {5.40f, 0.12f}};
const std::initializer_list<std::pair<float, float>> kMetal = {{1.59f, 0.6f}, {2.13f, 0.4f}, {3.31f, 0.25f}};

engine::Clip Button() {
    Track t(0.08f);
    t.Tone(0.0f, 0.06f, 1500.0f, 900.0f, 0.8f, 0.001f, 0.015f);
    t.Noise(0.0f, 0.02f, 2000.0f, 9000.0f, 6000.0f, 0.4f, 0.0005f, 0.004f, 11);
    return t.Finish(0.55f);
}

// Two rising notes, about 523 and 784 Hz. The second starts while the first still rings and ends
// at 0.12 + 0.58 = 0.7 s, just at the end of the track; a longer one needs a longer track.
engine::Clip Turn() {
    Track t(0.7f);
    t.Tone(0.0f, 0.5f, Note(3), Note(3), 0.6f, 0.004f, 0.16f, kBell);
    t.Tone(0.12f, 0.58f, Note(10), Note(10), 0.6f, 0.004f, 0.2f, kBell);
    return t.Finish(0.6f);
}

engine::Clip Coins() {
    Track t(0.75f);
    const float hz[] = {2350.0f, 2790.0f, 2510.0f, 3120.0f, 2640.0f};
    for (int i = 0; i < 5; ++i) t.Tone(i * 0.09f, 0.3f, hz[i], hz[i], 0.5f, 0.001f, 0.07f, kMetal);
    return t.Finish(0.55f);
}

engine::Clip Chips() {
    Track t(0.5f);
    const float at[] = {0.0f, 0.05f, 0.085f, 0.14f, 0.2f, 0.235f, 0.3f};
    // The uneven start times make it sound like chips falling rather than a steady beat. The
    // clicks start at higher pitches as they go, from 1900 to 2680 Hz, and each falls to 1700 Hz.
    for (int i = 0; i < 7; ++i) {
        t.Noise(at[i], 0.05f, 1500.0f, 7000.0f, 5000.0f, 0.7f, 0.0005f, 0.008f, 100u + i);
        t.Tone(at[i], 0.04f, 1900.0f + i * 130.0f, 1700.0f, 0.3f, 0.0005f, 0.01f);
    }
    return t.Finish(0.6f);
}

engine::Clip Spare() {
    Track t(0.12f);
    t.Tone(0.0f, 0.12f, 660.0f, 880.0f, 0.6f, 0.003f, 0.04f);
    return t.Finish(0.45f);
}

// Opening and closing share seed, length and levels and only swap the ends of both sweeps: the
// noise cut-off and the tone rise when opening and fall when closing.
engine::Clip Whoosh(bool opening) {
    Track t(0.3f);
    t.Noise(0.0f, 0.28f, 300.0f, opening ? 1200.0f : 5000.0f, opening ? 5000.0f : 1200.0f, 0.8f, 0.08f, 0.09f, 21);
    t.Tone(0.0f, 0.22f, opening ? 420.0f : 880.0f, opening ? 880.0f : 420.0f, 0.25f, 0.02f, 0.08f);
    return t.Finish(0.5f);
}

engine::Clip CardDeal() {
    Track t(0.14f);
    t.Noise(0.0f, 0.13f, 1200.0f, 6000.0f, 2500.0f, 1.0f, 0.012f, 0.035f, 31);
    return t.Finish(0.5f);
}

engine::Clip CardLand() {
    Track t(0.12f);
    t.Tone(0.0f, 0.08f, 190.0f, 120.0f, 0.7f, 0.001f, 0.02f);
    t.Noise(0.0f, 0.03f, 1500.0f, 8000.0f, 4000.0f, 0.6f, 0.0005f, 0.006f, 41);
    return t.Finish(0.6f);
}

engine::Clip SpadesBroken() {
    Track t(0.9f);
    t.Noise(0.0f, 0.25f, 2500.0f, 11000.0f, 6000.0f, 0.7f, 0.0005f, 0.05f, 51);
    t.Tone(0.0f, 0.6f, 140.0f, 60.0f, 0.8f, 0.002f, 0.18f);
    t.Tone(0.05f, 0.8f, Note(15), Note(15), 0.35f, 0.002f, 0.25f, kBell);
    return t.Finish(0.65f);
}

engine::Clip Win() {
    Track t(1.6f);
    const int notes[] = {3, 7, 10, 15};   // C E G C
    for (int i = 0; i < 4; ++i) t.Tone(i * 0.14f, 1.0f, Note(notes[i]), Note(notes[i]), 0.5f, 0.005f, 0.35f, kBell);
    // The whole chord enters at 0.6 s under the ringing arpeggio, whose last note began at 0.42 s,
    // and it ends with the track at 1.6 s.
    for (int n : {3, 7, 10, 15}) t.Tone(0.6f, 1.0f, Note(n), Note(n), 0.22f, 0.02f, 0.45f, kBell);
    return t.Finish(0.65f);
}

engine::Clip Lose() {
    Track t(1.3f);
    const int notes[] = {10, 6, 3, -2};   // G Eb C G
    // Each note sinks by one percent while it sounds, which gives the drooping effect. The last
    // one starts at 0.66 s and is over at 1.26 s, inside the 1.3 s track.
    for (int i = 0; i < 4; ++i) t.Tone(i * 0.22f, 0.6f, Note(notes[i]), Note(notes[i]) * 0.99f, 0.5f, 0.01f, 0.22f);
    return t.Finish(0.5f);
}

// `which` changes the noise, lowers the starting pitch of the thump (110, 95, 80 Hz) and spreads
// the crackle wider. The track length suits 0 to 2: for 2 the last click ends at about 0.9 s, and
// higher values would push clicks past the end, where they are dropped.
engine::Clip Blast(int which) {
    Track t(0.9f);
    const std::uint32_t seed = 61u + static_cast<std::uint32_t>(which) * 7u;
    t.Noise(0.0f, 0.3f, 80.0f, 3000.0f, 600.0f, 1.0f, 0.001f, 0.07f, seed);
    t.Tone(0.0f, 0.2f, 110.0f - which * 15.0f, 50.0f, 0.6f, 0.001f, 0.06f);
    // The crackle that follows the bang: many tiny clicks.
    for (int i = 0; i < 14; ++i) {
        // The remainder adds 0 to 24 ms of fixed, irregular delay. For `which` 0 the remainders
        // run 0, 2, 4, 6, 1, 3, 5 and repeat.
        const float at = 0.18f + i * (0.04f + 0.006f * which) + ((i * 37 + which * 11) % 7) * 0.004f;
        t.Noise(at, 0.02f, 3000.0f, 10000.0f, 9000.0f, 0.35f, 0.0005f, 0.004f, seed + 100u + i);
    }
    return t.Finish(0.6f);
}

// While players are being found: a soft two-note pulse, twice a second, for four seconds.
engine::Clip Searching() {
    Track t(4.0f);
    // An even number of pulses keeps low and high alternating when the clip repeats. The last one
    // ends at 3.8 s, so the gap before the next start matches the others.
    for (int i = 0; i < 8; ++i) {
        const float hz = i % 2 == 0 ? Note(7) : Note(12);
        t.Tone(i * 0.5f, 0.3f, hz, hz, 0.35f, 0.01f, 0.08f, {{2.0f, 0.2f}});
    }
    return t.Finish(0.4f);
}

// Eight seconds of soft chords (A minor, F, C, G), each fading into the next, folded into a seamless loop.
engine::Clip Music() {
    constexpr float kChord = 2.0f;
    // The extra two seconds hold the tail of the last chord, which starts at 6 s and rings until
    // 9.6 s; FoldLoop then moves that tail under the first chord.
    Track t(4 * kChord + 2.0f);
    const int chords[4][3] = {{0, 3, 7}, {-4, 0, 3}, {3, 7, 10}, {-2, 2, 5}};
    for (int c = 0; c < 4; ++c) {
        for (int k = 0; k < 3; ++k) {
            // The table is in semitones from A4. The pad plays it an octave down and the bass two
            // octaves down, so the first chord's root sounds at 220 and 110 Hz.
            const float hz = Note(chords[c][k] - 12);
            t.Tone(c * kChord, kChord + 1.6f, hz, hz, 0.22f, 0.5f, 1.4f, {{2.0f, 0.15f}, {3.0f, 0.05f}});
        }
        const float bass = Note(chords[c][0] - 24);
        t.Tone(c * kChord, kChord + 0.8f, bass, bass, 0.25f, 0.05f, 0.9f);
        // A small plucked figure on top.
        for (int step = 0; step < 4; ++step) {
            // Adding c makes each chord start its figure on a different note. For the second chord
            // the indices are 1, 2, 0, 1, and the fourth note is raised an octave.
            const float hz = Note(chords[c][(step + c) % 3] + (step == 3 ? 12 : 0));
            t.Tone(c * kChord + step * 0.5f, 0.45f, hz, hz, 0.08f, 0.005f, 0.12f, kBell);
        }
    }
    // Folding has to come before Finish, because the added tail can raise the loudest sample that
    // the gain is taken from.
    t.FoldLoop(4 * kChord);
    return t.Finish(0.35f);
}

// Holds makers rather than clips, so building the table on first use synthesises nothing. The map
// is sorted by key, and that is the order in which the functions below go through it.
const std::map<std::string, std::function<engine::Clip()>>& Synths() {
    static const std::map<std::string, std::function<engine::Clip()>> kSynths = {
        {"button", Button},
        {"turn", Turn},
        {"coins", Coins},
        {"chips", Chips},
        {"spare", Spare},
        {"popup-open", [] { return Whoosh(true); }},
        {"popup-close", [] { return Whoosh(false); }},
        {"card-deal", CardDeal},
        {"card-land", CardLand},
        {"spades-broken", SpadesBroken},
        {"win", Win},
        {"lose", Lose},
        {"blast-0", [] { return Blast(0); }},
        {"blast-1", [] { return Blast(1); }},
        {"blast-2", [] { return Blast(2); }},
        {"searching-loop", Searching},
        {"bg", Music},
    };
    return kSynths;
}

}  // namespace

// A hand-kept subset of the keys in Synths(); a clip renamed there has to be renamed here too.
const std::vector<std::string>& InterfaceClipKeys() {
    static const std::vector<std::string> kKeys = {"button", "turn", "coins", "chips", "spare", "popup-open",
                                                   "popup-close"};
    return kKeys;
}

std::vector<std::string> ClipKeys() {
    std::vector<std::string> keys;
    for (const auto& [key, synth] : Synths()) keys.push_back(key);
    return keys;
}

// An unknown key gives a default-constructed clip, not an error. A known one is synthesised anew
// on each call, as nothing is kept here.
engine::Clip SynthesiseClip(const std::string& key) {
    const auto& synths = Synths();
    auto it = synths.find(key);
    return it == synths.end() ? engine::Clip{} : it->second();
}

ClipSet SynthesiseAll() {
    ClipSet clips;
    for (const auto& [key, synth] : Synths()) clips.emplace_back(key, synth());
    return clips;
}

// Takes the set by value and moves each clip out, so a caller that has no more use for it can pass
// it with std::move and avoid copying the samples.
void LoadSounds(engine::Audio& audio, ClipSet clips) {
    for (auto& [key, clip] : clips) audio.LoadClip(key, std::move(clip));
    audio.SetClipList(InterfaceClipKeys());
}

void LoadSounds(engine::Audio& audio) { LoadSounds(audio, SynthesiseAll()); }

// Unlike LoadSounds this hands over the makers themselves and runs no synthesis here.
void AddSounds(engine::Audio& audio) {
    for (const auto& [key, synth] : Synths()) audio.AddClipMaker(key, synth);
    audio.SetClipList(InterfaceClipKeys());
}

}  // namespace client::art
