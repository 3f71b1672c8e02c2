// The menu's seven sound effects (16-bit mono WAV at 22050 Hz) and its music,
// a four-channel ProTracker module, all synthesised here.
#include <span>
#include <string_view>

#include "asset_synth.h"

using namespace assets;

namespace {

// Computes every sound by arithmetic and hands the encoded bytes to write_bytes. For the effects,
// add_tone and add_noise add into the 32-bit sums of a Mix, clipped() makes 16-bit samples of
// them, and encode_wav16 wraps these at the RATE they were computed for. The music takes another
// path: song_patterns() fills Pattern grids with notes, instruments() makes the 8-bit samples they
// play, and encode_module() packs both. The two meet in the Instrument numbers, which must follow
// the order of instruments().
constexpr uint32_t RATE = 22050;

// Rounds down, so a start and a length never add up to more than the rounded total: 60 ms + 280 ms
// gives 1323 + 6174 = 7497 samples, exactly a 340 ms mix.
int samples_for_ms(int ms) { return static_cast<int>(RATE) * ms / 1000; }

// A mix buffer of 32-bit sums, clipped to 16 bits at the end.
struct Mix {
    std::vector<int32_t> sums;
    explicit Mix(int ms) : sums(static_cast<size_t>(samples_for_ms(ms))) {}
    // Clipping waits until all tones are in, because a later tone may pull a sum back into range;
    // clipping after each one would make the result depend on their order.
    std::vector<int16_t> clipped() const {
        std::vector<int16_t> out;
        out.reserve(sums.size());
        for (int32_t s : sums) out.push_back(static_cast<int16_t>(s < -32767 ? -32767 : s > 32767 ? 32767 : s));
        return out;
    }
};

// Partials of a tone: multiples of the base frequency and their levels in 1/256.
struct Partial {
    int multiple;
    int level;
};
constexpr std::array<Partial, 3> BELL{{{1, 256}, {2, 90}, {3, 40}}};
constexpr std::array<Partial, 2> SOFT{{{1, 256}, {2, 50}}};
constexpr std::array<Partial, 4> REED{{{1, 256}, {3, 110}, {5, 60}, {7, 30}}};
constexpr std::array<Partial, 2> TICK{{{1, 256}, {2, 60}}};

// A note: a few partials under a 3 ms attack, an exponential decay (the level
// halves every half_life_ms) and a 6 ms release at its end.
struct Tone {
    // amplitude is the peak of a partial at level 256, so a whole tone can go higher: BELL's
    // levels add up to 386/256, about 10550 for an amplitude of 7000.
    int start_ms, length_ms, freq_hz, amplitude, half_life_ms;
    // A view, not a copy: the table of partials must outlive the tone.
    std::span<const Partial> partials;
};

// A tone that runs past the end of the mix is cut there, without its release, so start plus length
// should stay within the mix.
void add_tone(Mix& mix, const Tone& t) {
    const int first = samples_for_ms(t.start_ms), count = samples_for_ms(t.length_ms);
    const int attack = samples_for_ms(3), release = samples_for_ms(6);
    Decay decay(samples_for_ms(t.half_life_ms));
    for (int i = 0; i < count && first + i < static_cast<int>(mix.sums.size()); ++i) {
        int64_t v = 0;
        for (const Partial& p : t.partials) {
            // 1024 steps make one cycle. The product needs 64 bits: the 160 ms note at 1047 Hz
            // reaches about 11 billion in its third partial.
            const int64_t phase = static_cast<int64_t>(i) * t.freq_hz * p.multiple * 1024 / RATE;
            v += static_cast<int64_t>(isin(static_cast<int>(phase & 1023))) * p.level / 256;
        }
        // Decay keeps state, so it is asked once per sample, during the attack too. Its result is
        // read as a fraction of 65536.
        int64_t gain = decay.next();
        if (i < attack) gain = gain * i / attack;
        // Falls to 1/132 of the gain on the last sample, so the tone doesn't end in a click.
        if (i > count - release) gain = gain * (count - i) / release;
        mix.sums[static_cast<size_t>(first + i)] += static_cast<int32_t>(v * t.amplitude / 32767 * gain / 65536);
    }
}

// A burst of noise tilted towards the highs, with an exponential decay.
void add_noise(Mix& mix, int length_ms, int amplitude, int half_life_ms, uint32_t seed) {
    Random random(seed);
    const int count = samples_for_ms(length_ms);
    Decay decay(samples_for_ms(half_life_ms));
    int previous = 0;
    for (int i = 0; i < count && i < static_cast<int>(mix.sums.size()); ++i) {
        const int white = static_cast<int>(random.next() & 0xFFFF) - 32768;
        // Taking away half of the previous raw value weakens slow changes and strengthens fast
        // ones. The result can reach 49151 either way, 1.5 times full scale.
        const int v = white - previous / 2;
        previous = white;
        mix.sums[static_cast<size_t>(i)] += static_cast<int32_t>(static_cast<int64_t>(v) * amplitude / 32768 * decay.next() / 65536);
    }
}

std::vector<int16_t> render(int ms, std::initializer_list<Tone> tones) {
    Mix m(ms);
    for (const Tone& t : tones) add_tone(m, t);
    return m.clipped();
}

// The noise halves every millisecond for 6 ms, down to about 1/64, so it only colours the onset of
// the tick.
std::vector<int16_t> click_sound() {
    Mix m(28);
    add_tone(m, {0, 28, 2100, 9000, 5, TICK});
    add_noise(m, 6, 3000, 1, 0xC11Cu);
    return m.clipped();
}

std::vector<int16_t> file_sound() {
    return render(200, {{0, 90, 659, 11000, 60, BELL}, {80, 120, 988, 11000, 60, BELL}});
}

// A rising chime: each note rings on to the end.
std::vector<int16_t> main_sound() {
    return render(340, {{0, 340, 523, 7000, 90, BELL}, {60, 280, 659, 7000, 90, BELL},
                        {120, 220, 784, 7000, 90, BELL}, {180, 160, 1047, 7000, 90, BELL}});
}

std::vector<int16_t> wait_sound() {
    return render(170, {{0, 80, 880, 9000, 50, SOFT}, {85, 85, 659, 9000, 50, SOFT}});
}

// Falling, and over well before 450 ms.
std::vector<int16_t> goodbye_sound() {
    return render(400, {{0, 120, 784, 9500, 80, BELL}, {110, 120, 659, 9500, 80, BELL}, {220, 180, 523, 9500, 80, BELL}});
}

// The two tones at 90 ms are a note and its octave; the upper one is quieter and fades twice as
// fast, so it only brightens the start.
std::vector<int16_t> save_sound() {
    return render(280, {{0, 120, 523, 9000, 70, BELL}, {90, 190, 784, 9000, 80, BELL}, {90, 190, 1568, 2500, 40, SOFT}});
}

// The half-life is longer than either note, so they stay strong to the end: after 130 ms about 64%
// is left.
std::vector<int16_t> error_sound() {
    return render(300, {{0, 130, 196, 10000, 200, REED}, {160, 140, 185, 10000, 200, REED}});
}

// ---- The music ----

constexpr int ROWS = 64;
constexpr int CHANNELS = 4;
constexpr int SAMPLE_SLOTS = 31;

// ProTracker periods, finetune 0, octaves 1 to 3 (C-1 to B-3).
constexpr std::array<uint16_t, 36> PERIODS{
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,
};

// These are the module's sample numbers, which count from 1: BASS must be the first entry of
// instruments(), LEAD the second, and so on.
enum Instrument { NONE, BASS, LEAD, ARP, KICK, SNARE, HAT };

// All zeros make an empty cell: the channel carries on with the note it is playing.
struct Cell {
    uint8_t instrument = NONE;
    uint16_t period = 0;
    uint8_t effect = 0;
    uint8_t param = 0;
};
using Pattern = std::array<std::array<Cell, CHANNELS>, ROWS>;

// Note by name: semitone (C = 0) and octave 1-3.
constexpr uint16_t period_of(int semitone, int octave) { return PERIODS[static_cast<size_t>((octave - 1) * 12 + semitone)]; }

// The values index PERIODS within an octave: A in octave 2 is entry 12 + 9 = 21, period 254.
enum Semitone { C = 0, Cs, D, Ds, E, F, Fs, G, Gs, A, As, B };

struct Note {
    int semitone, octave;
};
// The order of tones matters: make_pattern lifts tones[0] by an octave and gives tones[2] to the
// bass as the fifth. Upper tones may lie in octave 3, as in A minor.
struct Chord {
    Note root;
    std::array<Note, 3> tones;  // arpeggio, octave 2
};
struct Melody {
    // Counted from the top of the pattern, 0 to 63, not from the chord's block.
    int row;
    Note note;
};

constexpr uint8_t SET_VOLUME = 0xC;

// A negative volume writes no command, so the note sounds at its sample's own volume; 0 would
// silence it. Row and channel are not checked.
void put(Pattern& p, int row, int channel, Instrument instrument, Note note, int volume = -1) {
    Cell& c = p[static_cast<size_t>(row)][static_cast<size_t>(channel)];
    c.instrument = static_cast<uint8_t>(instrument);
    c.period = period_of(note.semitone, note.octave);
    if (volume >= 0) {
        c.effect = SET_VOLUME;
        c.param = static_cast<uint8_t>(volume);
    }
}

// Four chords of 16 rows: bass, a rolling arpeggio, the melody and the drums.
Pattern make_pattern(const std::array<Chord, 4>& chords, const std::vector<Melody>& melody) {
    Pattern p{};
    for (int block = 0; block < 4; ++block) {
        const Chord& chord = chords[static_cast<size_t>(block)];
        const int top = 16 * block;
        const Note root = chord.root;
        // The fifth must lie above the root. C to G stays in octave 1, but A to E passes the end
        // of the octave, so E comes from octave 2.
        const Note fifth = chord.tones[2].semitone >= root.semitone ? Note{chord.tones[2].semitone, 1}
                                                                     : Note{chord.tones[2].semitone, 2};
        put(p, top + 0, 0, BASS, root);
        put(p, top + 6, 0, BASS, root, 40);
        put(p, top + 8, 0, BASS, fifth);
        put(p, top + 12, 0, BASS, Note{root.semitone, 2}, 44);
        put(p, top + 14, 0, BASS, fifth, 36);
        constexpr std::array<int, 8> roll{0, 1, 2, 1, 0, 2, 1, 2};
        for (int i = 0; i < 8; ++i) {
            Note n = chord.tones[static_cast<size_t>(roll[static_cast<size_t>(i)])];
            // roll[4] is 0, so this lifts the chord's first tone, such as A-2 to A-3. n is a copy;
            // the chord stays unchanged.
            if (i == 4) n.octave = 3;
            put(p, top + 2 * i, 1, ARP, n, i % 2 ? 18 : 26);
        }
        put(p, top + 0, 3, KICK, Note{C, 2}, 56);
        put(p, top + 4, 3, SNARE, Note{C, 2}, 34);
        put(p, top + 8, 3, KICK, Note{C, 2}, 50);
        put(p, top + 10, 3, KICK, Note{C, 2}, 30);
        put(p, top + 12, 3, SNARE, Note{C, 2}, 34);
        // Row 10 is left out because a kick already holds it on this channel.
        for (int r : {2, 6, 14}) put(p, top + r, 3, HAT, Note{C, 3}, 14);
    }
    for (const Melody& m : melody) put(p, m.row, 2, LEAD, m.note, 44);
    return p;
}

// The patterns play in this order. The closing E major, with its G sharp, leads back to the
// opening A minor when the song repeats.
std::vector<Pattern> song_patterns() {
    const Chord am{{A, 1}, {{{A, 2}, {C, 3}, {E, 3}}}};
    const Chord f{{F, 1}, {{{F, 2}, {A, 2}, {C, 3}}}};
    const Chord c{{C, 1}, {{{C, 2}, {E, 2}, {G, 2}}}};
    const Chord g{{G, 1}, {{{G, 2}, {B, 2}, {D, 3}}}};
    const Chord dm{{D, 1}, {{{D, 2}, {F, 2}, {A, 2}}}};
    const Chord e{{E, 1}, {{{E, 2}, {Gs, 2}, {B, 2}}}};
    const std::vector<Melody> first{
        {0, {A, 2}}, {4, {C, 3}}, {6, {B, 2}}, {8, {A, 2}}, {12, {E, 2}},
        {16, {F, 2}}, {20, {A, 2}}, {22, {C, 3}}, {24, {F, 3}}, {28, {E, 3}}, {30, {C, 3}},
        {32, {E, 3}}, {36, {D, 3}}, {38, {C, 3}}, {40, {G, 2}}, {44, {C, 3}},
        {48, {B, 2}}, {52, {D, 3}}, {56, {G, 2}}, {58, {A, 2}}, {60, {B, 2}}, {62, {D, 3}},
    };
    const std::vector<Melody> second{
        {0, {D, 3}}, {4, {F, 3}}, {6, {E, 3}}, {8, {D, 3}}, {12, {A, 2}},
        {16, {C, 3}}, {20, {E, 3}}, {22, {D, 3}}, {24, {C, 3}}, {28, {A, 2}}, {30, {B, 2}},
        {32, {C, 3}}, {34, {A, 2}}, {36, {F, 2}}, {40, {A, 2}}, {44, {C, 3}}, {46, {D, 3}},
        {48, {B, 2}}, {52, {Gs, 2}}, {56, {E, 2}}, {60, {Gs, 2}}, {62, {B, 2}},
    };
    return {make_pattern({am, f, c, g}, first), make_pattern({dm, am, f, e}, second)};
}

// Instruments as 8-bit signed samples; pitched ones hold 32 bytes per cycle,
// so that C-2 plays middle C.
struct Sample {
    const char* name;
    // Must have an even size, since the module counts sample lengths in 16-bit words.
    std::vector<int8_t> data;
    uint8_t volume;
};

int8_t to_s8(int64_t v) { return static_cast<int8_t>(v < -127 ? -127 : v > 127 ? 127 : v); }

// length and half_life count samples, so a higher note, read faster, also fades faster. At C-2 the
// rate is about 8363 Hz, and 8363 / 32 gives 261 Hz.
std::vector<int8_t> pitched(int length, int half_life, std::span<const Partial> partials, int amplitude) {
    std::vector<int8_t> out(static_cast<size_t>(length));
    Decay decay(half_life);
    // The first two bytes stay zero: the header's one-word repeat makes a player loop them after
    // the sample ends, and other values could be heard.
    for (int i = 2; i < length; ++i) {
        int64_t v = 0;
        for (const Partial& p : partials) v += static_cast<int64_t>(isin((i * 32 * p.multiple) & 1023)) * p.level / 256;
        int64_t gain = decay.next();
        if (i < 34) gain = gain * (i - 2) / 32;
        if (i > length - 64) gain = gain * (length - i) / 64;
        // The last division brings 16-bit values down to 8. Even with all partials at their peaks
        // the bass fits: 22000 * 356 / 256 / 256 is about 119.
        out[static_cast<size_t>(i)] = to_s8(v * amplitude / 32767 * gain / 65536 / 256);
    }
    return out;
}

std::vector<int8_t> kick() {
    constexpr int LENGTH = 1800;
    std::vector<int8_t> out(LENGTH);
    int64_t phase = 0;
    for (int i = 2; i < LENGTH; ++i) {
        // Falls from 159 Hz to 50, fastest at the start. The product is an int and would overflow
        // with a LENGTH above about 4400.
        const int freq = 50 + 110 * (LENGTH - i) * (LENGTH - i) / (LENGTH * LENGTH);  // sweeping down
        // Added up step by step because freq changes; i * freq would make the wave jump. The 8
        // extra bits keep fractions of a step.
        phase += static_cast<int64_t>(freq) * 1024 * 256 / 8363;
        const int64_t gain = 120 * (LENGTH - i) / LENGTH;
        out[static_cast<size_t>(i)] = to_s8(isin(static_cast<int>((phase >> 8) & 1023)) * gain / 32767);
    }
    return out;
}

std::vector<int8_t> noise(int length, int half_life, int tone_freq, uint32_t seed) {
    std::vector<int8_t> out(static_cast<size_t>(length));
    Random random(seed);
    Decay decay(half_life);
    for (int i = 2; i < length; ++i) {
        int64_t v = static_cast<int64_t>(random.next() & 0xFF) - 128;
        // A tone_freq of 0 leaves pure noise. Otherwise noise up to 85 plus a sine up to 54 can
        // reach 139, which to_s8 has to clip at the loud start.
        if (tone_freq) v = v * 2 / 3 + isin(static_cast<int>(static_cast<int64_t>(i) * tone_freq * 1024 / 8363 & 1023)) / 600;
        out[static_cast<size_t>(i)] = to_s8(v * decay.next() / 65536);
    }
    return out;
}

constexpr std::array<Partial, 3> BASS_TIMBRE{{{1, 256}, {2, 70}, {3, 30}}};
constexpr std::array<Partial, 4> LEAD_TIMBRE{{{1, 256}, {2, 40}, {3, 70}, {4, 20}}};

std::vector<Sample> instruments() {
    return {
        {"bass", pitched(9000, 2600, BASS_TIMBRE, 22000), 56},
        {"lead", pitched(12000, 3800, LEAD_TIMBRE, 20000), 52},
        {"arpeggio", pitched(6000, 1200, BELL, 20000), 48},
        {"kick", kick(), 64},
        {"snare", noise(2400, 500, 190, 0x5A4Eu), 48},
        {"hat", noise(700, 120, 0, 0x4A7Au), 40},
    };
}

void put_be16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

// Cuts longer text and fills shorter text with zeros, so the field takes exactly width bytes and
// the offsets after it hold.
void put_text(std::vector<uint8_t>& out, std::string_view text, size_t width) {
    for (size_t i = 0; i < width; ++i) out.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}

// Readers find the parts by position, so their order and sizes are fixed: 20 bytes of title, 31
// headers of 30, 130 for length and order, 4 of signature, 1084 in all. Each pattern then takes 64
// * 4 * 4 = 1024.
std::vector<uint8_t> encode_module() {
    const std::vector<Sample> samples = instruments();
    const std::vector<Pattern> patterns = song_patterns();
    std::vector<uint8_t> out;
    put_text(out, "quillmoor menu", 20);
    for (int s = 0; s < SAMPLE_SLOTS; ++s) {
        if (s < static_cast<int>(samples.size())) {
            const Sample& sample = samples[static_cast<size_t>(s)];
            put_text(out, sample.name, 22);
            // In words. All bytes are written below, so an odd size would shift every later sample
            // by one byte.
            put_be16(out, static_cast<uint32_t>(sample.data.size() / 2));
            out.push_back(0);  // finetune
            out.push_back(sample.volume);
        } else {
            put_text(out, "", 22);
            put_be16(out, 0);
            out.push_back(0);
            out.push_back(0);
        }
        put_be16(out, 0);  // no loop: repeat from 0 for one word
        put_be16(out, 1);
    }
    out.push_back(static_cast<uint8_t>(patterns.size()));  // song length
    out.push_back(127);
    // Players derive the number of stored patterns from the highest entry, so the filler must not
    // exceed the last real pattern.
    for (size_t i = 0; i < 128; ++i) out.push_back(static_cast<uint8_t>(i < patterns.size() ? i : 0));
    put_text(out, "M.K.", 4);
    for (const Pattern& p : patterns)
        for (const auto& row : p)
            for (const Cell& c : row) {
                // The sample number is split over two bytes around the 12-bit period. Bass A-1
                // (period 508, 0x1FC) at volume 40 becomes 01 FC 1C 28.
                out.push_back(static_cast<uint8_t>((c.instrument & 0xF0) | (c.period >> 8)));
                out.push_back(static_cast<uint8_t>(c.period & 0xFF));
                out.push_back(static_cast<uint8_t>(((c.instrument & 0x0F) << 4) | c.effect));
                out.push_back(c.param);
            }
    for (const Sample& s : samples)
        for (int8_t b : s.data) out.push_back(static_cast<uint8_t>(b));
    return out;
}

bool write_menu_sounds(const std::filesystem::path& data_dir, const std::filesystem::path&) {
    struct Effect {
        const char* file;
        std::vector<int16_t> (*make)();
    };
    constexpr std::array<Effect, 7> effects{{
        {"click.wav", click_sound},
        {"file.wav", file_sound},
        {"main.wav", main_sound},
        {"wait.wav", wait_sound},
        {"goodbye.wav", goodbye_sound},
        {"save.wav", save_sound},
        {"error.wav", error_sound},
    }};
    bool ok = true;
    // The write stands before && so that one failure doesn't keep the remaining files from being
    // written.
    for (const Effect& e : effects) ok = write_bytes(data_dir / e.file, encode_wav16(e.make(), RATE)) && ok;
    return write_bytes(data_dir / "music.mod", encode_module()) && ok;
}

}  // namespace

QM_ASSET_GROUP(menu_sounds, write_menu_sounds);
