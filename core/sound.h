// Sound-chip synthesis, the sample ring and the audio hook.
#pragma once
#include <array>
#include <cstdint>

extern int sound_cycles;  // CPU cycles not yet turned into samples

void init_sound_tables();
void reset_sound_generator();
void sound_frame();
void sound_end_frame();
void start_emulated_sound();
void stop_emulated_sound();
void lock_audio();
void unlock_audio();

// Rates and timing
extern const std::array<int, 3> sample_rates;
extern int sample_rate_index;                 // selects the rate the synthesis assumes
constexpr int CYCLES_PER_SOUND_FRAME = 160256;  // 313 lines x 512 cycles
int sample_rate();
int chip_ticks_per_sample();  // 2 MHz / rate
int samples_per_frame();      // (rate + 35) / video_hz

// The sample ring: the hook plays samples lying (samples per frame + RING_AHEAD)
// behind the newest, as of the last reset.
constexpr int RING_SIZE = 8192;
constexpr int RING_AHEAD = 256;
extern std::array<int8_t, RING_SIZE> sample_ring;
extern int ring_write;
extern int ring_read;
extern int ring_count;  // synthesised and not yet consumed
int ring_capacity();    // the most ring_count may hold ahead of the reader

// Generator state
extern uint32_t tone_phase[3];
extern uint32_t noise_phase;
extern int noise_seed;
extern uint32_t envelope_phase;
extern int sample_play_count[3];  // 0-16, the doubling heuristic's counters

// Tables
constexpr std::array<int, 16> square_wave = {127,  127,  127,  127,  127,  127,  127,  127,
                                             -128, -128, -128, -128, -128, -128, -128, -128};
struct EnvelopeSegments {
    int start[4];
    int step[4];
};
constexpr EnvelopeSegments ENV_FALL_HOLD_LOW = {{127, -128, -128, -128}, {-1, 0, 0, 0}};
constexpr EnvelopeSegments ENV_RISE_HOLD_LOW = {{-128, -128, -128, -128}, {1, 0, 0, 0}};
constexpr std::array<EnvelopeSegments, 16> envelope_segments = {{
    ENV_FALL_HOLD_LOW, ENV_FALL_HOLD_LOW, ENV_FALL_HOLD_LOW, ENV_FALL_HOLD_LOW,
    ENV_RISE_HOLD_LOW, ENV_RISE_HOLD_LOW, ENV_RISE_HOLD_LOW, ENV_RISE_HOLD_LOW,
    {{127, 127, 127, 127}, {-1, -1, -1, -1}},      // 8: saw down
    ENV_FALL_HOLD_LOW,                             // 9
    {{127, -128, 127, -128}, {-1, 1, -1, 1}},      // 10: triangle starting down
    {{127, 127, 127, 127}, {-1, 0, 0, 0}},         // 11: fall, then hold high
    {{-128, -128, -128, -128}, {1, 1, 1, 1}},      // 12: saw up
    {{-128, 127, 127, 127}, {1, 0, 0, 0}},         // 13: rise, then hold high
    {{-128, 127, -128, 127}, {1, -1, 1, -1}},      // 14: triangle starting up
    ENV_RISE_HOLD_LOW,                             // 15
}};
extern int envelope_shapes[16][1024];
extern int envelope_volume[256];  // indexed by envelope value + 128
extern int fixed_volume[16];
constexpr int MIX_CLIP_LOW = -1024;
extern int8_t mix_clip[2048];     // indexed by channel sum + 1024

extern uint8_t emulated_sound_hooked;
extern uint8_t audio_unpaused;

// Longest batch: a frame's samples at the highest rate, or a hook top-up.
constexpr int MAX_BATCH = (44100 + 35) / 50;
static_assert(MAX_BATCH >= RING_AHEAD);

void synthesize_samples(int n);
void top_up_samples();
void sound_hook(void* user_data, uint8_t* stream, int length);
void set_sample_rate(int index);
void clear_sample_ring();
