// Integer helpers of the menu assets: a sine without floating point, a
// deterministic random source, 16-bit dithering and the WAV encoder.
#pragma once
#include <cstdint>
#include <vector>

#include "asset_image.h"

namespace assets {

// Full circle = 1024 steps; result in -32767..32767 (rational approximation
// of the half wave, within 0.2 % of the true sine).
inline int isin(int angle) {
    int a = angle & 1023;
    const int sign = a >= 512 ? -1 : 1;
    a &= 511;
    const int64_t p = static_cast<int64_t>(a) * (512 - a);
    const int64_t v = 16 * p * 32767 / (5 * 512 * 512 - 4 * p);
    return sign * static_cast<int>(v);
}

// A small linear congruential generator: the same numbers on every host.
struct Random {
    uint32_t state;
    explicit Random(uint32_t seed) : state(seed) {}
    uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
};

// An exponential decay in 1/65536: the level halves every half_life steps.
struct Decay {
    int64_t factor;
    int64_t level = 65536;
    explicit Decay(int64_t half_life) : factor(65536 - (45426 + half_life / 2) / half_life) {}  // 65536 ln 2
    int64_t next() {
        const int64_t now = level;
        level = level * factor / 65536;
        return now;
    }
};

inline uint8_t clamp_byte(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Colour from 8.8 fixed-point channels with a 4x4 ordered dither down to the
// 5-6-5 bits of the 16-bit screen, so that smooth gradients do not band.
inline Rgb dithered(int r256, int g256, int b256, int x, int y) {
    static constexpr int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    const int t = bayer[y & 3][x & 3];
    auto q = [t](int v256, int bits) {
        const int step = 256 << (8 - bits);  // one output level in 8.8 units
        int v = v256 + (t * step) / 16;
        v = (v / step) * step;
        v >>= 8;
        if (v > 255) v = 255;
        if (v < 0) v = 0;
        // Spread the kept bits over the byte so the 16-bit conversion keeps them exactly.
        return static_cast<uint8_t>(v | (v >> bits));
    };
    return Rgb{q(r256, 5), q(g256, 6), q(b256, 5)};
}

// A PCM WAV file: 16-bit signed mono samples.
inline std::vector<uint8_t> encode_wav16(const std::vector<int16_t>& samples, uint32_t rate) {
    const uint32_t data_size = static_cast<uint32_t>(samples.size() * 2);
    std::vector<uint8_t> out;
    auto tag = [&out](const char* t) { out.insert(out.end(), t, t + 4); };
    tag("RIFF");
    put_u32(out, 36 + data_size);
    tag("WAVE");
    tag("fmt ");
    put_u32(out, 16);
    put_u16(out, 1);  // PCM
    put_u16(out, 1);  // mono
    put_u32(out, rate);
    put_u32(out, rate * 2);
    put_u16(out, 2);
    put_u16(out, 16);
    tag("data");
    put_u32(out, data_size);
    for (int16_t s : samples) put_u16(out, static_cast<uint16_t>(s));
    return out;
}

}  // namespace assets
