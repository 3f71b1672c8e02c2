/*
 * Checks the sound synthesis from its lookup tables up to the SDL_mixer hook. Tests write the
 * global psg_regs, either directly or through the bus. They then produce samples with
 * synthesize_samples or, from accumulated sound_cycles, with sound_frame, and read the result out
 * of sample_ring or out of a stream filled by sound_hook. The ring positions, phases, play counts
 * and flags are shared globals, so the fixture puts them into a known state before its tests. A
 * reset has to come before a test sets phases or cycles, because it clears them. Only the device
 * test at the end runs a real audio thread beside the main one.
 */
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

#include "core/emulation.h"
#include "core/io.h"
#include "core/memory.h"
#include "core/sound.h"
#include "sdl_hooks.h"
#include "support/test_support.h"

namespace {

// Cycles that one video frame adds to sound_cycles: 160256 at 50 Hz and 133651 at 60 Hz.
constexpr int FRAME_50HZ = 313 * 512;
constexpr int FRAME_60HZ = 313 * 427;
constexpr int ALL_OFF = 0x3F;      // mixer: every tone and noise off
constexpr int TONE_A_ONLY = 0x3E;  // tone A on, everything else off
// A cleared bit switches its source on: bits 0 to 2 are the tones and bits 3 to 5 the noise of
// channels A to C, so 0x3F without bit 3 is 0x37.
constexpr int NOISE_A_ONLY = 0x37;

// Starts its tests with cleared registers, a 50 Hz display and the 22050 Hz rate, which together
// give the 441 samples per frame used throughout. The noise seed is not set here, so tests that
// depend on it read its current value first.
struct SoundTest : ::testing::Test {
    void SetUp() override {
        video_hz = 50;
        sample_rate_index = 1;
        std::memset(psg_regs, 0, sizeof psg_regs);
        std::memset(psg_volume_written, 0, sizeof psg_volume_written);
        psg_envelope_restart = 0;
        // Comes last because the ring distance is derived from the display and sample rates set
        // above; it also leaves the ring reset, which the first reset test relies on.
        init_sound_tables();
    }
    // Some tests switch to 60 Hz, and the device test has no fixture, so the rate must not leak
    // out.
    void TearDown() override { video_hz = 50; }

    static void set_reg(int r, int value) { psg_regs[r] = value; }

    // Synthesises one batch and returns its samples as stored in the ring.
    static std::vector<int> batch(int n) {
        // Taken before the call, since synthesising moves ring_write past the new samples.
        const int start = ring_write;
        synthesize_samples(n);
        std::vector<int> out;
        // The batch may run over the end of the ring, so the index wraps.
        for (int i = 0; i < n; ++i) out.push_back(sample_ring[static_cast<size_t>((start + i) % RING_SIZE)]);
        return out;
    }

    // Calls the hook on a buffer prefilled with a nonzero pattern, so bytes the hook leaves
    // untouched do not pass for silence. The request is in bytes: 512 bytes are 256 samples, and
    // an odd last byte is dropped from the result.
    static std::vector<int16_t> hook(int bytes, uint8_t fill = 0x55) {
        std::vector<uint8_t> stream(static_cast<size_t>(bytes), fill);
        sound_hook(nullptr, stream.data(), bytes);
        std::vector<int16_t> out(static_cast<size_t>(bytes / 2));
        std::memcpy(out.data(), stream.data(), out.size() * 2);
        return out;
    }

    // Fixed distance the writer keeps ahead of the unread samples: one frame plus the margin, 441
    // + 256 = 697 at 50 Hz and 368 + 256 = 624 at 60 Hz.
    static int ring_lag() { return (samples_per_frame() + RING_AHEAD) % RING_SIZE; }
    // The reader trails the writer by the buffered samples plus the lag. Anything that moves one
    // of the three ring values has to move another with it.
    static bool invariant_holds() { return ring_write == (ring_read + ring_count + ring_lag()) % RING_SIZE; }
};

// ---- tables ----

TEST_F(SoundTest, EnvelopeVolumeFollowsTheExponentialCurve) {
    EXPECT_EQ(envelope_volume[255], 255);
    EXPECT_EQ(envelope_volume[200], 85);
    EXPECT_EQ(envelope_volume[128], 20);
    EXPECT_EQ(envelope_volume[1], 1);
    // Entry 0 is an exception to the curve, which would give 255 x 0.98039216^255 = 1.6 and so 1.
    // That is why the loop below starts at 1.
    EXPECT_EQ(envelope_volume[0], 0);
    for (int k = 1; k < 256; ++k)
        EXPECT_EQ(envelope_volume[k], static_cast<int>(255.0 * std::pow(0.98039216, 255 - k))) << "k=" << k;
}

TEST_F(SoundTest, FixedVolumeTable) {
    // The values equal 255 x (2/3)^(15 - v), truncated: level 13 gives 255 x 4/9 = 113.3, stored
    // as 113. Levels 0 and 1 both fall below one and are silent.
    const int expected[16] = {0, 0, 1, 1, 2, 4, 6, 9, 14, 22, 33, 50, 75, 113, 170, 255};
    for (int v = 0; v < 16; ++v) EXPECT_EQ(fixed_volume[v], expected[v]) << "v=" << v;
}

TEST_F(SoundTest, MixClipScalesByThreeTenthsAndClamps) {
    // The table is indexed from its lowest sum, so a signed sum has to be shifted by MIX_CLIP_LOW
    // first.
    auto clip = [](int s) { return int{mix_clip[s - MIX_CLIP_LOW]}; };
    EXPECT_EQ(clip(4), 1);
    EXPECT_EQ(clip(-4), -1);
    EXPECT_EQ(clip(378), 113);
    EXPECT_EQ(clip(423), 126);
    // Truncation goes toward zero on both sides, and these four lines straddle the limits: 423
    // gives 126.9 and stays 126, 424 gives 127.2 and is the first to reach 127.
    EXPECT_EQ(clip(424), 127);
    EXPECT_EQ(clip(-426), -127);
    EXPECT_EQ(clip(-427), -128);
    for (int s = -1024; s < 1024; ++s) {
        // 0.3f lies just above 0.3, so the single-precision product truncates like 3s/10.
        EXPECT_EQ(clip(s), std::clamp(3 * s / 10, -128, 127)) << "s=" << s;
    }
}

TEST_F(SoundTest, EnvelopeShapesPlayTheirSegments) {
    struct Case {
        int shape;
        int at[8];  // value at the start and the end of segments 0-3
    };
    const Case cases[] = {
        {0, {127, -128, -128, -128, -128, -128, -128, -128}},
        {4, {-128, 127, -128, -128, -128, -128, -128, -128}},
        {8, {127, -128, 127, -128, 127, -128, 127, -128}},
        {9, {127, -128, -128, -128, -128, -128, -128, -128}},
        {10, {127, -128, -128, 127, 127, -128, -128, 127}},
        {11, {127, -128, 127, 127, 127, 127, 127, 127}},
        {12, {-128, 127, -128, 127, -128, 127, -128, 127}},
        {13, {-128, 127, 127, 127, 127, 127, 127, 127}},
        {14, {-128, 127, 127, -128, -128, 127, 127, -128}},
        {15, {-128, 127, -128, -128, -128, -128, -128, -128}},
    };
    for (const Case& c : cases)
        for (int j = 0; j < 4; ++j) {
            // A segment is 256 entries long, so segment j spans 256j to 256j + 255. For shape 10,
            // segment 1 has to begin at -128 and end at 127. Only the end points are checked here.
            EXPECT_EQ(envelope_shapes[c.shape][256 * j], c.at[2 * j]) << "shape " << c.shape << " segment " << j;
            EXPECT_EQ(envelope_shapes[c.shape][256 * j + 255], c.at[2 * j + 1])
                << "shape " << c.shape << " segment " << j;
        }
    // A falling segment steps by one through every value.
    for (int k = 0; k < 256; ++k) EXPECT_EQ(envelope_shapes[8][k], 127 - k);
}

// ---- reset and batch arithmetic ----

TEST_F(SoundTest, ResetLeavesTheRingEmptyAndTheReaderBehind) {
    EXPECT_EQ(ring_read, 0);
    EXPECT_EQ(ring_write, 697);
    EXPECT_EQ(ring_count, 0);

    // Everything the reset should clear is made nonzero first, so the zeros found afterwards are
    // its own work. Of the 300 samples the hook takes 256, which leaves both ring positions moved
    // and 44 samples buffered.
    set_reg(8, 15);
    set_reg(7, ALL_OFF);
    sound_cycles = 12345;
    psg_volume_written[1] = 1;
    psg_envelope_restart = 1;
    synthesize_samples(300);
    hook(512);
    // The seed is the one generator value a reset keeps: the noise goes on from where it was
    // instead of repeating.
    const int seed = noise_seed;
    // Changed before the reset, because the reset places the writer by the current frame length:
    // 368 samples at 60 Hz.
    video_hz = 60;
    reset_sound_generator();
    EXPECT_EQ(ring_read, 0);
    EXPECT_EQ(ring_write, 368 + 256);
    EXPECT_EQ(ring_count, 0);
    EXPECT_EQ(sound_cycles, 0);
    EXPECT_EQ(psg_volume_written[1], 0);
    EXPECT_EQ(psg_envelope_restart, 0);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(tone_phase[c], 0u);
        EXPECT_EQ(sample_play_count[c], 0);
    }
    EXPECT_EQ(noise_phase, 0u);
    EXPECT_EQ(envelope_phase, 0u);
    EXPECT_EQ(noise_seed, seed);
    for (int8_t s : sample_ring) ASSERT_EQ(s, 0);
}

TEST_F(SoundTest, RingInvariantHoldsThroughFramesAndHookCalls) {
    // The fixed seed makes a failing step repeatable. Hook requests range from 0 to 2999 bytes, so
    // they include empty, odd and larger than the 256-sample margin, and the cycles added can
    // exceed what one run consumes.
    std::mt19937 rng(7);
    for (int step = 0; step < 2000; ++step) {
        if (rng() % 2) {
            sound_cycles += static_cast<int>(rng() % (2 * FRAME_50HZ));
            sound_frame();
        } else {
            hook(static_cast<int>(rng() % 3000));
        }
        ASSERT_TRUE(invariant_holds()) << "step " << step;
        ASSERT_GE(ring_count, 0);
        ASSERT_LE(ring_count, ring_capacity());
    }
}

TEST_F(SoundTest, FrameBatchArithmetic) {
    struct Case {
        int hz, cycles, samples, left;
    };
    // Expected samples are cycles x samples per frame / 160256, truncated and capped at one frame;
    // the cycles those samples stand for are taken off. 363 cycles give 0.999 and so none, 364
    // give one and leave 364 - 363 = 1. The divisor is the same at 60 Hz: 368 x 133651 / 160256 =
    // 306.9, hence 306.
    const Case cases[] = {
        {50, FRAME_50HZ, 441, 0},
        {50, 363, 0, 363},
        {50, 364, 1, 1},
        {50, 3 * FRAME_50HZ, 441, 2 * FRAME_50HZ},  // one batch at most per run
        {60, FRAME_60HZ, 306, 395},                 // the top-up supplies the rest
        {60, FRAME_50HZ, 368, 0},
        // spf x cycles is far beyond 32 bits here.
        {50, 2000000000, 441, 2000000000 - FRAME_50HZ},
    };
    for (const Case& c : cases) {
        video_hz = c.hz;
        reset_sound_generator();
        // Set after the reset, which clears the cycle count.
        sound_cycles = c.cycles;
        sound_frame();
        EXPECT_EQ(ring_count, c.samples) << c.hz << " Hz, " << c.cycles << " cycles";
        EXPECT_EQ(sound_cycles, c.left) << c.hz << " Hz, " << c.cycles << " cycles";
    }
}

TEST_F(SoundTest, EmptyBatchKeepsTheFlags) {
    psg_volume_written[0] = 1;
    psg_envelope_restart = 1;
    // Too few cycles for a single sample. The flags have to survive such a run, or a volume write
    // or envelope restart would be lost before any sample could reflect it.
    sound_cycles = 100;
    sound_frame();
    EXPECT_EQ(ring_count, 0);
    EXPECT_EQ(psg_volume_written[0], 1);
    EXPECT_EQ(psg_envelope_restart, 1);
    sound_cycles = FRAME_50HZ;
    sound_frame();
    EXPECT_EQ(psg_volume_written[0], 0);
    EXPECT_EQ(psg_envelope_restart, 0);
}

// ---- channel output ----

TEST_F(SoundTest, ChannelOutputCases) {
    struct Case {
        const char* what;
        int mixer, vol_a, vol_b, vol_c;
        uint32_t phase_a;
        int expected;  // every sample of the batch
    };
    // A constant channel at level 15 contributes (255 x 127) >> 8 = 126, which the clip table
    // stores as 37. With the tone periods at 0 the phases stand still, so a whole batch has one
    // value.
    const Case cases[] = {
        {"three channels at full volume, constant", ALL_OFF, 15, 15, 15, 0, 113},  // 3 x 126 = 378
        {"one channel", ALL_OFF, 15, 0, 0, 0, 37},
        {"level 1 is silent like level 0", ALL_OFF, 1, 1, 0, 0, 0},
        {"tone period 0 holds the high half", TONE_A_ONLY, 15, 0, 0, 0, 37},
        // (255 x -128) >> 8 floors to -128, which stores trunc(-38.4).
        {"tone period 0 holds the low half", TONE_A_ONLY, 15, 0, 0, 0x80000000u, -38},
        {"tone off and noise off ignores the phase", ALL_OFF, 15, 0, 0, 0x80000000u, 37},
    };
    for (const Case& c : cases) {
        reset_sound_generator();
        set_reg(7, c.mixer);
        set_reg(8, c.vol_a);
        set_reg(9, c.vol_b);
        set_reg(10, c.vol_c);
        // Goes in after the reset, which zeroes the phases.
        tone_phase[0] = c.phase_a;
        for (int s : batch(100)) ASSERT_EQ(s, c.expected) << c.what;
    }
}

TEST_F(SoundTest, TonePhaseAdvancesWhateverTheMixer) {
    set_reg(0, 100);
    set_reg(7, ALL_OFF);
    batch(50);
    // The 32-bit phase covers one tone cycle of 16 x period chip ticks, and a sample lasts 90
    // ticks, hence 90 x 2^28 / period. The shift needs 64 bits; the product with 50 below wraps
    // just as the running phase does.
    const uint32_t step = static_cast<uint32_t>((uint64_t{90} << 28) / 100);
    EXPECT_EQ(tone_phase[0], 50 * step);
    EXPECT_EQ(tone_phase[1], 0u);  // period 0
}

TEST_F(SoundTest, NoiseOnlyWithPeriodZeroKeepsItsSign) {
    set_reg(7, NOISE_A_ONLY);
    set_reg(8, 15);
    auto samples = batch(400);
    int nonzero = 0;
    for (int s : samples) {
        ASSERT_GE(s, 0);
        ASSERT_LE(s, 28);  // (255 x 95) >> 8 = 94, stored as 28
        nonzero += s != 0;
    }
    // Of the 96 noise values, 0 to 4 shrink to a sum of at most 3 and are stored as 0, so about 5
    // in 96 samples are zero even though the noise is on.
    EXPECT_GT(nonzero, 300);
    // Moves the standing noise phase into its low half, which turns the sign of the output.
    noise_phase = 0x80000000u;
    for (int s : batch(400)) ASSERT_LE(s, 0);
}

TEST_F(SoundTest, NoiseFollowsTheMinimalStandardGenerator) {
    set_reg(7, NOISE_A_ONLY);
    set_reg(8, 15);
    // Mirrors the generator in 64 bits, because seed x 16807 does not fit in 32. One number is
    // drawn per sample, so the seeds must also agree after the batch.
    uint64_t seed = static_cast<uint64_t>(noise_seed);
    for (int s : batch(200)) {
        seed = seed * 16807 % 0x7FFFFFFF;
        const int x = static_cast<int>(seed % 96);
        ASSERT_EQ(s, mix_clip[((255 * x) >> 8) - MIX_CLIP_LOW]);
    }
    EXPECT_EQ(static_cast<uint64_t>(noise_seed), seed);
}

// A generator no channel plays only moves on; it must end where playing it
// would have taken it, so that switching it on later sounds the same.
TEST_F(SoundTest, UnheardNoiseAndEnvelopeMoveOnAsIfPlayed) {
    struct Case {
        const char* what;
        uint32_t seed, envelope_phase;
        int noise_period, envelope_period, samples;
    };
    // The envelope position sits in the upper 16 bits of its phase. 0x1FFFFFF is just below
    // position 512, where the repeating half starts, and 0x3FFFFFF just below 1024, where it wraps
    // back to 512.
    const Case cases[] = {
        {"first seed, one sample", 1, 0, 0, 0, 1},
        {"largest regular seed", 0x7FFFFFFE, 0x1FFFFFF, 31, 1, 441},
        {"envelope already repeating", 12345, 0x3FFFFFF, 7, 3, 882},
        {"seed the generator cannot leave", 0x7FFFFFFF, 0x2000000, 1, 65535, 300},
        {"seed above the modulus", 0xFFFFFFFE, 0x1FF0000, 2, 2, 10},
    };
    for (const Case& c : cases) {
        uint32_t end_seed[2], end_noise_phase[2], end_envelope_phase[2];
        // Both passes start from the same state. Pass 0 plays a tone at a fixed volume, so noise
        // and envelope go unheard; pass 1 plays noise with its volume taken from the envelope.
        for (int heard = 0; heard < 2; ++heard) {
            noise_seed = static_cast<int>(c.seed);
            noise_phase = 0x12345678u;
            envelope_phase = c.envelope_phase;
            set_reg(6, c.noise_period);
            set_reg(11, c.envelope_period & 0xFF);
            set_reg(12, c.envelope_period >> 8);
            set_reg(7, heard ? NOISE_A_ONLY : TONE_A_ONLY);
            set_reg(8, heard ? 0x10 : 15);
            batch(c.samples);
            end_seed[heard] = static_cast<uint32_t>(noise_seed);
            end_noise_phase[heard] = noise_phase;
            end_envelope_phase[heard] = envelope_phase;
        }
        EXPECT_EQ(end_seed[0], end_seed[1]) << c.what;
        EXPECT_EQ(end_noise_phase[0], end_noise_phase[1]) << c.what;
        EXPECT_EQ(end_envelope_phase[0], end_envelope_phase[1]) << c.what;
    }
}

TEST_F(SoundTest, SumsBeyondTheClipTableSaturate) {
    // Doubled channels with tone and noise together reach beyond +-1024.
    for (int c = 0; c < 3; ++c) sample_play_count[c] = 16;
    set_reg(7, 0);
    set_reg(8, 15);
    set_reg(9, 15);
    set_reg(10, 15);
    psg_volume_written[0] = psg_volume_written[1] = psg_volume_written[2] = 1;
    for (int s : batch(300)) ASSERT_EQ(s, 127);
    // Tone and noise are both moved to the low half so that they pull the same way; with opposite
    // signs they would partly cancel and miss the limit.
    for (int c = 0; c < 3; ++c) tone_phase[c] = 0x80000000u;
    noise_phase = 0x80000000u;
    for (int s : batch(300)) ASSERT_EQ(s, -128);
}

TEST_F(SoundTest, VolumeRewrittenEveryBatchIsDoubledFromTheNinth) {
    set_reg(7, ALL_OFF);
    set_reg(8, 15);
    for (int b = 1; b <= 12; ++b) {
        psg_volume_written[0] = 1;
        sound_cycles = FRAME_50HZ;
        const int start = ring_write;
        sound_frame();
        // A written batch adds one to the play count, and the volume doubles once the count is
        // above 8. Doubled, the sum is (510 x 127) >> 8 = 253.
        const int expected = b <= 8 ? 37 : 75;  // doubled: 253 stores trunc(75.9)
        EXPECT_EQ(sample_ring[static_cast<size_t>(start)], expected) << "batch " << b;
    }
    EXPECT_EQ(sample_play_count[0], 12);

    // Frequent runs without writes lose one and gain one: still doubled.
    for (int b = 0; b < 5; ++b) {
        sound_cycles = FRAME_50HZ / 4;
        sound_frame();
    }
    EXPECT_EQ(sample_play_count[0], 12);
    // A whole frame without a write loses 16.
    sound_cycles = FRAME_50HZ;
    const int start = ring_write;
    sound_frame();
    // The count stops at zero before the batch adds its one: 12 less 16 ends at 1, not at -3.
    EXPECT_EQ(sample_play_count[0], 1);
    EXPECT_EQ(sample_ring[static_cast<size_t>(start)], 37);
    // An idle channel alternates between 0 and 1.
    sound_cycles = FRAME_50HZ;
    sound_frame();
    EXPECT_EQ(sample_play_count[0], 1);
}

TEST_F(SoundTest, EnvelopeModeIsNeverDoubled) {
    set_reg(7, ALL_OFF);
    set_reg(8, 0x10);
    set_reg(13, 11);  // falls once, then holds the top
    for (int b = 0; b < 12; ++b) {
        psg_volume_written[0] = 1;
        sound_cycles = FRAME_50HZ;
        sound_frame();
    }
    // With registers 11 and 12 at 0 the envelope stands at position 0, where shape 11 has its top
    // value 127. The last sample is therefore the plain 37, where doubling would store 75.
    EXPECT_EQ(sample_play_count[0], 0);
    EXPECT_EQ(sample_ring[static_cast<size_t>((ring_write + RING_SIZE - 1) % RING_SIZE)], 37);
}

// ---- envelope ----

struct EnvelopeTest : SoundTest {
    // One envelope step per sample: K x 65536 / 90.
    void SetUp() override {
        SoundTest::SetUp();
        set_reg(7, ALL_OFF);
        set_reg(8, 0x10);
        set_reg(11, 90);
    }
    // Expected sample for envelope value e: -128 to 127 selects table entries 0 to 255, and the
    // factor 127 is the constant high level of a channel with tone and noise off.
    static int output_for(int e) { return mix_clip[((envelope_volume[e + 128] * 127) >> 8) - MIX_CLIP_LOW]; }
    static std::vector<int> envelope_run(int n) {
        std::vector<int> all;
        while (n > 0) {
            // Goes in steps of at most a frame and reads each part back at once, since later parts
            // can overwrite the ring.
            const int b = std::min(n, 441);
            auto part = batch(b);
            all.insert(all.end(), part.begin(), part.end());
            n -= b;
        }
        return all;
    }
};

TEST_F(EnvelopeTest, ShapesOverTime) {
    auto falling = [](int k) { return 127 - k; };
    auto rising = [](int k) { return k - 128; };
    struct Case {
        int shape;
        // Plain function pointers, so the lambdas given here must not capture anything.
        int (*segment[4])(int);  // envelope value in each of segments 0-3
    };
    auto low = [](int) { return -128; };
    auto high = [](int) { return 127; };
    const Case cases[] = {
        {10, {falling, rising, falling, rising}},
        {11, {falling, high, high, high}},
        {13, {rising, high, high, high}},
        {8, {falling, falling, falling, falling}},
        {14, {rising, falling, rising, falling}},
        {0, {falling, low, low, low}},
        {4, {rising, low, low, low}},
    };
    for (const Case& c : cases) {
        // Returns the envelope to position 0 but leaves the registers alone, so the period and
        // volume mode from SetUp stay in force and only the shape is set again.
        reset_sound_generator();
        set_reg(13, c.shape);
        // Six segments take the envelope through all four and once more through the repeating
        // pair. Sample 1300 lies in the sixth, 1300 / 256 = 5, so it is compared with segment 3 at
        // offset 20.
        auto out = envelope_run(256 * 6);
        for (int i = 0; i < 256 * 6; ++i) {
            // Segments 2 and 3 repeat after the first pass.
            const int j = i < 1024 ? i / 256 : 2 + (i / 256) % 2;
            ASSERT_EQ(out[static_cast<size_t>(i)], output_for(c.segment[j](i % 256)))
                << "shape " << c.shape << " sample " << i;
        }
    }
}

TEST_F(EnvelopeTest, RestartBeginsAtPositionZero) {
    set_reg(13, 13);
    envelope_run(300);
    EXPECT_EQ(envelope_phase, 300u << 16);
    psg_envelope_restart = 1;
    // The restart takes effect before the first sample of the batch, so sample i shows position i
    // of the rising segment. The batch then clears the request, and the next one continues at
    // position 10.
    auto out = batch(10);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(out[static_cast<size_t>(i)], output_for(i - 128));
    EXPECT_EQ(psg_envelope_restart, 0);
    out = batch(1);  // no restart: goes on
    EXPECT_EQ(out[0], output_for(10 - 128));
}

TEST_F(EnvelopeTest, PeriodZeroHoldsTheEnvelope) {
    set_reg(13, 10);
    envelope_run(100);
    set_reg(11, 0);
    // Shape 10 starts by falling from 127, so after 100 samples the value stands at 27.
    for (int s : batch(300)) ASSERT_EQ(s, output_for(127 - 100));
    EXPECT_EQ(envelope_phase, 100u << 16);
}

// ---- the hook ----

TEST_F(SoundTest, FirstHookCallTopsUpAndPlaysTheResetSilence) {
    set_reg(7, ALL_OFF);
    set_reg(8, 15);
    auto out = hook(512);
    // The ring was empty, so 256 samples were synthesised at position 697 and counted as consumed,
    // while the reader, 697 behind, played reset silence from positions 0 to 255.
    EXPECT_EQ(ring_read, 256);
    EXPECT_EQ(ring_count, 0);
    EXPECT_EQ(ring_write, 697 + 256);
    for (int16_t s : out) ASSERT_EQ(s, 0);
    // The topped-up samples come out 697 samples after the start.
    std::vector<int16_t> played;
    for (int k = 0; k < 3; ++k) {
        auto part = hook(512);
        played.insert(played.end(), part.begin(), part.end());
    }
    for (size_t i = 0; i < played.size(); ++i)
        ASSERT_EQ(played[i], 256 + i < 697 ? 0 : 37 * 256) << "sample " << 256 + i;
}

TEST_F(SoundTest, TopUpFillsToTheMarginOnly) {
    struct Case {
        int buffered, expected_after_top_up;
    };
    // 255 is one sample short and gets exactly one, 256 needs nothing, and a ring above the margin
    // is left as it is.
    const Case cases[] = {{0, 256}, {100, 256}, {255, 256}, {256, 256}, {300, 300}};
    for (const Case& c : cases) {
        reset_sound_generator();
        synthesize_samples(c.buffered);
        top_up_samples();
        EXPECT_EQ(ring_count, c.expected_after_top_up) << c.buffered;
        EXPECT_TRUE(invariant_holds());
    }
    // The hook tops up only when it needs more than is buffered.
    reset_sound_generator();
    synthesize_samples(200);
    // 400 bytes are exactly the 200 buffered samples, so no top-up may happen; one would leave 56
    // samples behind.
    hook(400);
    EXPECT_EQ(ring_count, 0);
    EXPECT_EQ(ring_read, 200);
}

TEST_F(SoundTest, OversizedRequestReplaysOlderSamples) {
    set_reg(7, ALL_OFF);
    set_reg(8, 15);
    auto out = hook(2 * 1024 + 1);  // an odd byte is ignored
    EXPECT_EQ(ring_count, 0);
    // The reader advances only by the 256 samples that were available, though 1024 were delivered.
    // Moving it by the full request would break the distance to the writer.
    EXPECT_EQ(ring_read, 256);
    ASSERT_EQ(out.size(), 1024u);
    for (size_t i = 0; i < out.size(); ++i) {
        const bool synthesised = i >= 697 && i < 697 + 256;
        ASSERT_EQ(out[i], synthesised ? 37 * 256 : 0) << i;
    }
    // The next call plays from position 256 again.
    out = hook(512);
    EXPECT_EQ(ring_read, 512);
    EXPECT_EQ(out[0], 0);
}

TEST_F(SoundTest, HookOverwritesTheStream) {
    set_reg(7, TONE_A_ONLY);
    set_reg(8, 15);
    tone_phase[0] = 0x80000000u;
    // 800 samples cover the three hook calls of 256, so none of them tops up.
    synthesize_samples(800);
    hook(512);
    hook(512);
    auto out = hook(512, 0x7F);
    // Samples 697.. of the stream are the synthesised -38, as signed 16-bit.
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], i < 697 - 512 ? 0 : -38 * 256) << i;
}

TEST_F(SoundTest, SustainedOverProductionDropsTheOldestSamples) {
    set_reg(7, ALL_OFF);
    set_reg(8, 15);
    for (int frame = 0; frame < 500; ++frame) {
        sound_cycles += FRAME_50HZ;
        sound_frame();
        if (frame % 10 == 0) hook(512);
        ASSERT_LE(ring_count, RING_SIZE - 697);
        ASSERT_TRUE(invariant_holds());
    }
    EXPECT_EQ(ring_count, RING_SIZE - 697);
    // At full capacity the buffered samples and the lag of 697 add up to RING_SIZE, so equal
    // positions mean a full ring here, not an empty one.
    EXPECT_EQ(ring_read, ring_write);  // the reader is a whole ring behind
    // Only synthesised samples are left; the silence of the reset was dropped.
    for (int k = 0; k < (RING_SIZE - 697) / 256; ++k)
        for (int16_t s : hook(512)) ASSERT_EQ(s, 37 * 256);
}

// ---- the signal ----

// Frames of emulation with the hook consuming at the device's rate; returns what it delivered.
std::vector<int16_t> play_frames(int frames) {
    std::vector<int16_t> delivered;
    long produced = 0;
    for (int f = 0; f < frames; ++f) {
        sound_cycles += FRAME_50HZ;
        sound_frame();
        produced += 441;
        // The hook is called only when 256 produced samples are still undelivered, so it finds
        // enough in the ring and adds none of its own.
        while (static_cast<long>(delivered.size()) + 256 <= produced) {
            std::vector<uint8_t> stream(512);
            sound_hook(nullptr, stream.data(), 512);
            for (size_t i = 0; i < 256; ++i) {
                int16_t s;
                std::memcpy(&s, stream.data() + 2 * i, 2);
                delivered.push_back(s);
            }
        }
    }
    // 1000 is more than the lag of 697 samples. At least three frames are needed: two deliver only
    // 768 samples, too few to erase from.
    delivered.erase(delivered.begin(), delivered.begin() + 1000);  // the silence before the first batch
    return delivered;
}

double zero_crossing_frequency(const std::vector<int16_t>& s, double rate) {
    // Counts the sign changes after the first one over the span between first and last, two to a
    // cycle. Changes at samples 25, 50 and 75 at 22050 Hz give 2 / 2 / (50 / 22050) = 441 Hz.
    // Fewer than two changes return 0, which also avoids a division by zero.
    long first = -1, last = -1, crossings = 0;
    for (size_t i = 1; i < s.size(); ++i)
        if ((s[i - 1] >= 0) != (s[i] >= 0)) {
            if (first < 0) first = static_cast<long>(i);
            else ++crossings;
            last = static_cast<long>(i);
        }
    if (crossings == 0) return 0;
    return crossings / 2.0 / ((last - first) / rate);
}

// Magnitude of one frequency component, normalised to the signal length.
double component_at(const std::vector<int16_t>& s, double frequency, double rate) {
    // Correlates the signal with a cosine and a sine, so the result does not depend on the phase
    // at which the tone starts. A sine of amplitude A comes out as about A / 2.
    double re = 0, im = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const double w = 2 * std::numbers::pi * frequency * static_cast<double>(i) / rate;
        re += s[i] * std::cos(w);
        im += s[i] * std::sin(w);
    }
    return std::hypot(re, im) / static_cast<double>(s.size());
}

struct SignalTest : SoundTest {
    static constexpr int PERIOD = 284;
    static constexpr double CHIP_FREQUENCY = 2000000.0 / (16 * PERIOD);  // 440.1 Hz
    void set_tone_a(int mixer) {
        set_reg(0, PERIOD & 0xFF);
        set_reg(1, PERIOD >> 8);
        set_reg(6, 16);
        set_reg(7, mixer);
        set_reg(8, 15);
    }
};

TEST_F(SignalTest, ToneHasTheFundamentalOfItsPeriod) {
    set_tone_a(TONE_A_ONLY);
    auto samples = play_frames(100);
    const double f = zero_crossing_frequency(samples, 22050);
    // 22050 samples of 90 ticks make 1984500 ticks a second instead of 2000000, so the tone lies
    // near 436.7 Hz, 0.8 percent low. This check therefore allows 1 percent, while the one against
    // the synthesis' own clock allows 0.1.
    EXPECT_NEAR(f, CHIP_FREQUENCY, CHIP_FREQUENCY * 0.01);
    // The synthesis' own clock: 90 chip ticks per sample.
    const double synthesised = 22050.0 * 90 / (16 * PERIOD);
    EXPECT_NEAR(f, synthesised, synthesised * 0.001);
    EXPECT_GT(component_at(samples, f, 22050), 5000);  // about 2/pi of the 9.6k square
}

TEST_F(SignalTest, NoiseOnlyHasNoToneAtThatFrequency) {
    set_tone_a(TONE_A_ONLY);
    const auto tone_samples = play_frames(100);
    // The tone is looked up at its measured frequency. Over about two seconds of signal a peak is
    // only around half a hertz wide, so the nominal 440.1 Hz would miss it.
    const double f = zero_crossing_frequency(tone_samples, 22050);
    const double tone = component_at(tone_samples, f, 22050);
    // Empties the ring of tone samples, so the second run holds only noise.
    reset_sound_generator();
    set_tone_a(NOISE_A_ONLY);
    auto noise = play_frames(100);
    EXPECT_LT(component_at(noise, f, 22050), tone * 0.05);
    EXPECT_LT(component_at(noise, CHIP_FREQUENCY, 22050), tone * 0.05);
}

// The same through the sound chip's bus registers: select, then data.
void psg_bus_write(int reg, int value) {
    mem_write_byte(0xFF8800, static_cast<uint32_t>(reg));
    mem_write_byte(0xFF8802, static_cast<uint32_t>(value));
}

TEST_F(SignalTest, ToneAndNoiseSetThroughTheIoMap) {
    test_machine_reset();
    test_chips_reset();
    init_sound_tables();
    psg_bus_write(0, PERIOD & 0xFF);
    psg_bus_write(1, PERIOD >> 8);
    psg_bus_write(6, 16);
    psg_bus_write(7, TONE_A_ONLY);
    psg_bus_write(8, 15);
    const auto tone_samples = play_frames(100);
    const double f = zero_crossing_frequency(tone_samples, 22050);
    EXPECT_NEAR(f, CHIP_FREQUENCY, CHIP_FREQUENCY * 0.01);
    const double tone = component_at(tone_samples, f, 22050);

    psg_bus_write(7, NOISE_A_ONLY);
    // There is no reset between the runs. The 68 tone samples still buffered, 44100 - 172 x 256,
    // and the lag of 697 come out first, and these 765 fall within the 1000 that play_frames
    // drops.
    const auto noise = play_frames(100);
    EXPECT_LT(component_at(noise, f, 22050), tone * 0.05);
}

TEST_F(SoundTest, DataWriteRendersTheCyclesSoFarWithTheOldValues) {
    test_machine_reset();
    test_chips_reset();
    init_sound_tables();
    psg_bus_write(7, ALL_OFF);
    sound_cycles = FRAME_50HZ / 2;
    const int start = ring_write;
    // The data write first renders the pending 80128 cycles, 220.5 and so 220 samples, with the
    // old volume. Its written flag is raised after that, so it is still set for the next batch.
    psg_bus_write(8, 15);  // the half frame before it is still silent
    EXPECT_EQ(ring_count, 220);
    EXPECT_EQ(psg_volume_written[0], 1);
    sound_cycles += FRAME_50HZ / 2;
    sound_frame();
    EXPECT_EQ(sample_ring[static_cast<size_t>(start + 219)], 0);
    EXPECT_EQ(sample_ring[static_cast<size_t>(start + 220)], 37);
    EXPECT_EQ(psg_volume_written[0], 0);
}

// ---- against SDL_mixer on the dummy driver ----

int locked_ring_read() {
    // The audio thread moves ring_read inside the hook, so the main thread reads it under the
    // lock.
    lock_audio();
    const int r = ring_read;
    unlock_audio();
    return r;
}

bool wait_for_hook_calls(int start_read, int calls) {
    // Polls for up to about five seconds. The distance is taken modulo the ring, so calls x 256
    // has to stay below RING_SIZE or the condition could not become true.
    for (int t = 0; t < 500; ++t) {
        if ((locked_ring_read() - start_read + RING_SIZE) % RING_SIZE >= calls * 256) return true;
        SDL_Delay(10);
    }
    return false;
}

// The audio thread's synthesis reads the rate: it changes inside one hold of the lock.
TEST_F(SoundTest, SampleRateChangesUnderTheAudioLock) {
    const uint8_t hooked = emulated_sound_hooked;
    emulated_sound_hooked = 0;
    int depth = 0, rate_when_locked = -1;
    bool changed_inside = false;
    audio_lock_hook = [&](bool locking) {
        // Locks may nest, so only the outermost hold counts: the rate must be 1 when it begins and
        // already 2 when it ends.
        if (locking && depth++ == 0) rate_when_locked = sample_rate_index;
        if (!locking && --depth == 0 && rate_when_locked == 1 && sample_rate_index == 2) changed_inside = true;
    };
    set_sample_rate(2);
    // The lambda refers to locals of this test, so it has to be removed before they go out of
    // scope.
    audio_lock_hook = nullptr;
    emulated_sound_hooked = hooked;
    EXPECT_EQ(sample_rate_index, 2);
    EXPECT_TRUE(changed_inside);
    sample_rate_index = 1;
}

TEST(SoundDevice, StartAndStopInstallAndRemoveTheHook) {
    // Has to precede SDL_Init, which chooses the audio driver.
    setenv("SDL_AUDIODRIVER", "dummy", 1);  // never a real device, whatever the runner sets
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
    // One channel of 16-bit samples and a buffer of 256 give hook calls of 512 bytes, the step
    // wait_for_hook_calls counts in.
    ASSERT_EQ(Mix_OpenAudio(22050, AUDIO_S16SYS, 1, 256), 0) << Mix_GetError();
    int rate = 0, channels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&rate, &format, &channels);
    EXPECT_EQ(rate, 22050);
    EXPECT_EQ(format, AUDIO_S16SYS);
    EXPECT_EQ(channels, 1);
    video_hz = 50;

    start_emulated_sound();
    EXPECT_EQ(emulated_sound_hooked, 1);
    EXPECT_EQ(audio_unpaused, 1);
    EXPECT_TRUE(wait_for_hook_calls(0, 4)) << "the audio thread never ran the hook";
    // Main-thread synthesis alongside the audio thread.
    for (int f = 0; f < 20; ++f) {
        sound_cycles += FRAME_50HZ;
        sound_frame();
        SDL_Delay(2);
    }

    stop_emulated_sound();
    EXPECT_EQ(emulated_sound_hooked, 0);
    // An argument of -1 only queries the volume, so this shows that the stop itself turned the
    // music down to 0.
    EXPECT_EQ(Mix_VolumeMusic(-1), 0);
    const int stopped_at = locked_ring_read();
    SDL_Delay(150);  // a dozen device periods
    EXPECT_EQ(locked_ring_read(), stopped_at) << "the hook still runs after the stop";

    // A second stop does nothing.
    Mix_VolumeMusic(50);
    // The volume of 50 set just before serves as a marker: a stop that acted again would turn it
    // back to 0.
    stop_emulated_sound();
    EXPECT_EQ(Mix_VolumeMusic(-1), 50);

    // Starting again rebuilds and resets, and the hook runs again.
    start_emulated_sound();
    EXPECT_EQ(emulated_sound_hooked, 1);
    EXPECT_TRUE(wait_for_hook_calls(0, 2));
    stop_emulated_sound();

    quit_sdl();
}

}  // namespace
