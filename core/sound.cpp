#include "core/sound.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/emulation.h"
#include "core/io.h"

int sound_cycles;

const std::array<int, 3> sample_rates = {11025, 22050, 44100};
int sample_rate_index = 1;

std::array<int8_t, RING_SIZE> sample_ring;
// Outside a reset, ring_write equals ring_read + ring_lag + ring_count modulo RING_SIZE, so a
// change to one index must be matched in the count.
int ring_write;
int ring_read;
int ring_count;
static int ring_lag;  // samples per frame + RING_AHEAD at the last reset

uint32_t tone_phase[3];
uint32_t noise_phase;
int noise_seed = 1;
uint32_t envelope_phase;
int sample_play_count[3];

int envelope_shapes[16][1024];
int envelope_volume[256];
int fixed_volume[16];
int8_t mix_clip[2048];

uint8_t emulated_sound_hooked = 1;
uint8_t audio_unpaused;

// Work buffers of one batch
static int envelope_values[MAX_BATCH];
static int noise_values[MAX_BATCH];
static int channel_out[3][MAX_BATCH];

constexpr uint32_t PARK_MILLER_MODULUS = 0x7FFFFFFF;

int sample_rate() { return sample_rates[static_cast<size_t>(sample_rate_index)]; }
int chip_ticks_per_sample() { return 2000000 / sample_rate(); }
int samples_per_frame() { return (sample_rate() + 35) / video_hz; }
// At 22050 Hz and video_hz 50 the lag is 441 + 256 = 697, leaving 7495; a larger count would let
// the writer overrun the reader.
int ring_capacity() { return RING_SIZE - ring_lag; }

void lock_audio() { SDL_LockAudio(); }
void unlock_audio() { SDL_UnlockAudio(); }

// --- tables ---

static void build_envelope_volume() {
    // Each step down divides the level by about 1.02: index 255 gives 255 and index 253 gives 245.
    float a = 1.0f;
    for (int k = 255; k >= 0; --k) {
        envelope_volume[k] = static_cast<int>(a * 255.0f);
        a *= 0.98039216f;
    }
    // The curve would still give 1 here; zero makes the lowest envelope value silent.
    envelope_volume[0] = 0;
}

static void build_fixed_volume() {
    // Each step down keeps two thirds: 15 gives 255, 13 gives 113, and 1 already truncates to 0.
    float a = 1.0f;
    for (int v = 15; v >= 1; --v) {
        fixed_volume[v] = static_cast<int>(a * 255.0f);
        a *= 0.6666667f;
    }
    fixed_volume[0] = 0;
}

// Lays each shape out as four runs of 256 values. The -128 to 127 range matters because
// render_channel adds 128 and indexes envelope_volume with the result.
static void build_envelope_shapes() {
    for (int s = 0; s < 16; ++s) {
        const EnvelopeSegments& seg = envelope_segments[static_cast<size_t>(s)];
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 256; ++k)
                envelope_shapes[s][256 * j + k] = std::clamp(seg.start[j] + k * seg.step[j], -128, 127);
    }
}

// Scales the channel sum by 0.3 and saturates it: 100 becomes 30, while 500 would be 150 and is
// held at 127.
static void build_mix_clip() {
    for (int s = -1024; s < 1024; ++s) {
        int v = static_cast<int>(0.3f * static_cast<float>(s));
        mix_clip[s - MIX_CLIP_LOW] = static_cast<int8_t>(std::clamp(v, -128, 127));
    }
}

// Park-Miller minimal standard (seed * 16807 mod 2^31-1), Carta's 32-bit method.
static inline uint32_t park_miller_next(uint32_t seed) {
    uint32_t lo = 16807 * (seed & 0xFFFF);
    uint32_t hi = 16807 * (seed >> 16);
    // The product is hi * 65536 + lo. The low 15 bits of hi fit below bit 31; the rest weigh 2^31,
    // which is 1 modulo 2^31-1, so they are simply added in below.
    lo += (hi & 0x7FFF) << 16;
    if (lo > PARK_MILLER_MODULUS) lo = (lo & PARK_MILLER_MODULUS) + 1;
    lo += hi >> 15;
    if (lo > PARK_MILLER_MODULUS) lo = (lo & PARK_MILLER_MODULUS) + 1;
    return lo;
}

// --- generators ---

static inline int psg_reg(int r) { return psg_regs[r] & 0xFF; }

// A zero period yields step 0, which freezes the phase. Cutting to 32 bits does no harm to tone
// and noise, whose phases wrap at 2^32 anyway.
static inline uint32_t low32_quotient(uint64_t numerator, uint64_t divisor) {
    return divisor == 0 ? 0 : static_cast<uint32_t>(numerator / divisor);
}

// The phase after one step: segments 0 and 1 play once; 2 and 3 repeat.
static inline uint32_t envelope_step(uint32_t phase, uint32_t step) {
    phase += step;
    if (phase & 0xFE000000u) phase = (phase & 0x1FFFFFFu) | 0x2000000u;
    return phase;
}

// HEARD: some channel plays the envelope. When none does, only the phase
// moves on, to where the steps one by one would have taken it.
static void render_envelope(int n, uint64_t ticks, bool heard) {
    if (psg_envelope_restart) envelope_phase = 0;
    const uint64_t period = static_cast<uint64_t>(psg_reg(11)) + 256 * static_cast<uint64_t>(psg_reg(12));
    const uint32_t step = low32_quotient(ticks * 65536, period);
    if (!heard) {
        // After one step the phase is below 2^26: the rest adds up without wrapping.
        const uint64_t total = uint64_t{envelope_step(envelope_phase, step)} + uint64_t{step} * static_cast<uint64_t>(n - 1);
        envelope_phase = total < 0x2000000u ? static_cast<uint32_t>(total)
                                            : (static_cast<uint32_t>(total) & 0x1FFFFFFu) | 0x2000000u;
        return;
    }
    const int* shape = envelope_shapes[psg_reg(13) & 15];
    uint32_t phase = envelope_phase;
    for (int i = 0; i < n; ++i) {
        envelope_values[i] = shape[phase >> 16];
        phase = envelope_step(phase, step);
    }
    envelope_phase = phase;
}

// The generator n steps on, by modular powers: for seeds 1 to 2^31 - 2,
// park_miller_next is exactly seed * 16807 mod (2^31 - 1).
static uint32_t park_miller_skip(uint32_t seed, int n) {
    uint64_t result = seed, factor = 16807;
    for (unsigned k = static_cast<unsigned>(n); k != 0; k >>= 1) {
        if (k & 1) result = result * factor % PARK_MILLER_MODULUS;
        factor = factor * factor % PARK_MILLER_MODULUS;
    }
    return static_cast<uint32_t>(result);
}

// HEARD: some channel mixes the noise in; when none does, the generator and
// the phase only move on.
static void render_noise(int n, uint64_t ticks, bool heard = true) {
    const uint64_t period = static_cast<uint64_t>(psg_reg(6) & 31);
    const uint32_t step = low32_quotient(ticks << 28, period * 2048);
    uint32_t seed = static_cast<uint32_t>(noise_seed);
    if (!heard && seed - 1 < PARK_MILLER_MODULUS - 1) {
        noise_seed = static_cast<int>(park_miller_skip(seed, n));
        noise_phase += step * static_cast<uint32_t>(n);
        return;
    }
    uint32_t phase = noise_phase;
    for (int i = 0; i < n; ++i) {
        seed = park_miller_next(seed);
        int x = static_cast<int>(seed % 96);
        if (square_wave[phase >> 28] <= 0) x = -x;
        noise_values[i] = x;
        if (seed == 0) seed = 1;
        phase += step;
    }
    noise_seed = static_cast<int>(seed);
    noise_phase = phase;
}

// Mixer bits of a channel: bit 0 tone off, bit 3 noise off.
enum : int { MIX_TONE_NOISE = 0, MIX_NOISE = 1, MIX_TONE = 8, MIX_NONE = 9 };

// With tone and noise both off the signal is a constant 127, so the output follows the volume
// alone; this is how volume writes become digitised sound.
template <int MIX>
static inline int channel_signal(uint32_t phase, int noise) {
    if constexpr (MIX == MIX_TONE_NOISE) return square_wave[phase >> 28] + noise;
    else if constexpr (MIX == MIX_NOISE) return noise;
    else if constexpr (MIX == MIX_TONE) return square_wave[phase >> 28];
    else return 127;
}

// One form per mixer setting and volume mode, so the sample loop does not branch on them.
template <int MIX, bool ENVELOPE>
static void render_channel(int* out, int n, uint32_t& phase, uint32_t step, int fixed_amplitude) {
    // The phase advances even when the mixer has the tone off, so a tone switched back on
    // continues from where it would have been.
    uint32_t p = phase;
    for (int i = 0; i < n; ++i) {
        const int amplitude = ENVELOPE ? envelope_volume[envelope_values[i] + 128] : fixed_amplitude;
        out[i] = (amplitude * channel_signal<MIX>(p, noise_values[i])) >> 8;
        p += step;
    }
    phase = p;
}

template <bool ENVELOPE>
static void render_channel_mix(int mix, int* out, int n, uint32_t& phase, uint32_t step, int amplitude) {
    switch (mix) {
    case MIX_TONE_NOISE: render_channel<MIX_TONE_NOISE, ENVELOPE>(out, n, phase, step, amplitude); break;
    case MIX_NOISE: render_channel<MIX_NOISE, ENVELOPE>(out, n, phase, step, amplitude); break;
    case MIX_TONE: render_channel<MIX_TONE, ENVELOPE>(out, n, phase, step, amplitude); break;
    default: render_channel<MIX_NONE, ENVELOPE>(out, n, phase, step, amplitude); break;
    }
}

static void render_tone_channel(int c, int n, uint64_t ticks) {
    const uint64_t period =
        static_cast<uint64_t>(psg_reg(2 * c)) + 256 * static_cast<uint64_t>(psg_reg(2 * c + 1) & 15);
    const uint32_t step = low32_quotient(ticks << 28, period);
    const int volume = psg_reg(8 + c);
    // Moves the channel's two bits to positions 0 and 3: register value 0x3E gives 8 (tone only)
    // for channel 0 and 9 (neither) for channel 1.
    const int mix = (psg_reg(7) >> c) & 9;
    if (volume & 0x10) {
        render_channel_mix<true>(mix, channel_out[c], n, tone_phase[c], step, 0);
        return;
    }
    // Fixed-volume batches add one here and sound_frame takes some away, so the count passes 8
    // only after a sustained run of batches.
    int& count = sample_play_count[c];
    count = std::min(count + 1, 16);
    int amplitude = fixed_volume[volume & 15];
    if (count > 8) amplitude *= 2;  // a volume rewritten at every batch: digitised sound
    render_channel_mix<false>(mix, channel_out[c], n, tone_phase[c], step, amplitude);
}

// The bounds checks are needed: three doubled channels of tone plus noise can reach 3 * 442 =
// 1326, beyond the table's 1023.
static inline int8_t clip_sum(int sum) {
    if (sum < MIX_CLIP_LOW) return -128;
    if (sum >= MIX_CLIP_LOW + 2048) return 127;
    return mix_clip[sum - MIX_CLIP_LOW];
}

// Drops the oldest samples once the reader has fallen a whole ring behind.
static void limit_ring_count() {
    const int excess = ring_count - ring_capacity();
    if (excess <= 0) return;
    ring_read = (ring_read + excess) % RING_SIZE;
    ring_count -= excess;
}

void synthesize_samples(int n) {
    if (n <= 0) return;
    n = std::min(n, MAX_BATCH);
    const uint64_t ticks = static_cast<uint64_t>(chip_ticks_per_sample());
    bool envelope_heard = false;
    for (int c = 0; c < 3; ++c) envelope_heard |= (psg_reg(8 + c) & 0x10) != 0;
    const bool noise_heard = (psg_reg(7) & 0x38) != 0x38;  // bits 3-5: noise off on A, B, C
    render_envelope(n, ticks, envelope_heard);
    render_noise(n, ticks, noise_heard);
    for (int c = 0; c < 3; ++c) render_tone_channel(c, n, ticks);
    static_assert((RING_SIZE & (RING_SIZE - 1)) == 0);
    for (int i = 0; i < n; ++i)
        sample_ring[static_cast<size_t>(ring_write + i) & (RING_SIZE - 1)] =
            clip_sum(channel_out[0][i] + channel_out[1][i] + channel_out[2][i]);
    ring_write = (ring_write + n) % RING_SIZE;
    ring_count += n;
    limit_ring_count();
    psg_volume_written[0] = psg_volume_written[1] = psg_volume_written[2] = 0;
    psg_envelope_restart = 0;
}

// --- reset and the frame step ---

static void reset_generator_unlocked() {
    sample_ring.fill(0);
    sound_cycles = 0;
    psg_envelope_restart = 0;
    psg_volume_written[0] = psg_volume_written[1] = psg_volume_written[2] = 0;
    // Starting the writer this far ahead makes the reader play the zeroed stretch first and fixes
    // the delay between synthesis and playback.
    ring_lag = (samples_per_frame() + RING_AHEAD) % RING_SIZE;
    ring_read = 0;
    ring_write = ring_lag;
    ring_count = 0;
    for (int c = 0; c < 3; ++c) {
        sample_play_count[c] = 0;
        tone_phase[c] = 0;
    }
    noise_phase = 0;
    envelope_phase = 0;
}

// Everything the audio thread's top-up reads is reset under the audio lock.
void reset_sound_generator() {
    lock_audio();
    reset_generator_unlocked();
    unlock_audio();
}

static void seed_noise() {
    std::srand(SDL_GetTicks());
    // rand() may return 2^31-1 itself, which the generator cannot leave.
    noise_seed = static_cast<int>(static_cast<uint32_t>(std::rand()) % PARK_MILLER_MODULUS);
    if (noise_seed == 0) noise_seed = 1;
    // Only the advanced seed outlives this run: the reset after it zeroes noise_phase, and the
    // next batch overwrites noise_values.
    render_noise(RING_AHEAD, static_cast<uint64_t>(chip_ticks_per_sample()));
}

// The hook may still be installed (a paused device does not wait for a running
// callback), so the tables are rebuilt under the audio lock.
void init_sound_tables() {
    lock_audio();
    build_envelope_volume();
    build_fixed_volume();
    build_envelope_shapes();
    build_mix_clip();
    seed_noise();
    reset_generator_unlocked();
    unlock_audio();
}

void sound_frame() {
    lock_audio();
    // In a short batch, losing 1 here and regaining it in render_tone_channel holds an unwritten
    // channel's count steady; a longer one loses 16, which clears it.
    const int decay = sound_cycles <= CYCLES_PER_SOUND_FRAME / 4 ? 1 : 16;
    for (int c = 0; c < 3; ++c)
        if (!psg_volume_written[c]) sample_play_count[c] = std::max(sample_play_count[c] - decay, 0);
    const int64_t spf = samples_per_frame();
    // Capped at one frame, the surplus cycles staying for the next call. With 441 samples a frame,
    // 80128 cycles give 220 samples and use 79946, carrying 182 over, so rounding does not drift.
    const int64_t n = std::min(spf * sound_cycles / CYCLES_PER_SOUND_FRAME, spf);
    sound_cycles -= static_cast<int>(CYCLES_PER_SOUND_FRAME * n / spf);
    synthesize_samples(static_cast<int>(n));
    unlock_audio();
}

void sound_end_frame() { sound_frame(); }

// --- the audio thread ---

void top_up_samples() {
    if (ring_count < RING_AHEAD) synthesize_samples(RING_AHEAD - ring_count);
}

// SDL holds the audio lock while it runs this.
void sound_hook(void*, uint8_t* stream, int length) {
    const int n = length / 2;
    if (n <= 0) return;
    // The top-up reaches only RING_AHEAD, so a long request can still underflow: wanting 512 with
    // 100 queued raises the count to 256, and the reader then advances 256, not 512.
    if (n > ring_count) top_up_samples();
    for (int i = 0; i < n; ++i) {
        // Multiplying by 256 widens 8 bits to 16, so -128 becomes -32768; memcpy makes no demand
        // on the stream's alignment.
        const int16_t sample = static_cast<int16_t>(sample_ring[static_cast<size_t>((ring_read + i) % RING_SIZE)] * 256);
        std::memcpy(stream + 2 * i, &sample, 2);
    }
    if (n <= ring_count) {
        ring_count -= n;
        ring_read = (ring_read + n) % RING_SIZE;
    } else {
        // Underflow: the extra samples replay older ring positions.
        ring_read = (ring_read + ring_count) % RING_SIZE;
        ring_count = 0;
    }
}

void start_emulated_sound() {
    // This also resets the ring and phases, so each start begins from silence.
    init_sound_tables();
    SDL_PauseAudio(1);
    Mix_HookMusic(sound_hook, nullptr);
    SDL_PauseAudio(0);
    emulated_sound_hooked = 1;
    if (!audio_unpaused) {
        SDL_PauseAudio(0);
        audio_unpaused = 1;
    }
}

void stop_emulated_sound() {
    if (emulated_sound_hooked != 1) return;
    SDL_PauseAudio(1);
    Mix_HookMusic(nullptr, nullptr);
    // The music volume stays at 0 after this; start_emulated_sound does not restore it.
    Mix_VolumeMusic(0);
    SDL_PauseAudio(0);
    emulated_sound_hooked = 0;
}

void set_sample_rate(int index) {
    if (index == sample_rate_index || index < 0 || index >= static_cast<int>(sample_rates.size())) return;
    lock_audio();  // the hook's top-up synthesises at the rate in force
    sample_rate_index = index;
    unlock_audio();
    // The restart recomputes ring_lag for the new rate; with the hook off, the old lag stands
    // until the next reset.
    if (emulated_sound_hooked) {
        stop_emulated_sound();
        start_emulated_sound();
    }
}

// The indices and ring_count are untouched, so queued samples play out as silence and the timing
// is kept.
void clear_sample_ring() {
    lock_audio();
    sample_ring.fill(0);
    unlock_audio();
}
