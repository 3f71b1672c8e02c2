// The MFP 68901: register file, the four timers and interrupt delivery at level 6.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/cpu.h"
#include "core/io.h"

MfpState mfp;
int32_t mfp_timer_data[4];
int32_t mfp_timer_count[4];
int32_t mfp_timer_step[4];
// Indexed by a timer's control bits: 0 stops the timer, 1 marks event counting, and a larger value
// is what one cycle takes off a count that has 20 fraction bits. Control 1 gives 0x13A12 = 80402,
// so one count lasts 1048576 / 80402, about 13 cycles.
int32_t mfp_step_table[16] = {0, 0x13A12, 0x7DA1, 0x4E84, 0x1920, 0x13A1, 0xC90, 0x648, 1, 0, 0, 0, 0, 0, 0, 0};

namespace {

// The order gives the register numbers and the index into stored_register; REG_TADR to REG_TDDR
// must stay consecutive, since subtraction turns them into timer numbers.
enum MfpRegister : uint32_t {
    REG_GPIP, REG_AER, REG_DDR, REG_IERA, REG_IERB, REG_IPRA, REG_IPRB, REG_ISRA, REG_ISRB, REG_IMRA, REG_IMRB,
    REG_VR, REG_TACR, REG_TBCR, REG_TCDCR, REG_TADR, REG_TBDR, REG_TCDR, REG_TDDR, REG_SCR, REG_UCR, REG_RSR,
    REG_TSR, REG_UDR, MFP_REGISTER_COUNT
};

// Registers read back as stored, by register number; the timer data registers are computed.
constexpr uint8_t MfpState::* stored_register[MFP_REGISTER_COUNT] = {
    &MfpState::gpip, &MfpState::aer,  &MfpState::ddr,   &MfpState::iera, &MfpState::ierb, &MfpState::ipra,
    &MfpState::iprb, &MfpState::isra, &MfpState::isrb,  &MfpState::imra, &MfpState::imrb, &MfpState::vr,
    &MfpState::tacr, &MfpState::tbcr, &MfpState::tcdcr, nullptr,         nullptr,         nullptr,
    nullptr,         &MfpState::scr,  &MfpState::ucr,   &MfpState::rsr,  &MfpState::tsr,  &MfpState::udr,
};

// Where each timer's channel is pending, and the enable register that filters it.
struct TimerChannel {
    uint8_t MfpState::* pending;
    uint8_t MfpState::* enable;
    uint8_t bit;
};
constexpr TimerChannel timer_channel[4] = {
    {&MfpState::ipra, &MfpState::iera, 0x20},  // A: channel 13
    {&MfpState::ipra, &MfpState::iera, 0x01},  // B: channel 8
    {&MfpState::iprb, &MfpState::ierb, 0x20},  // C: channel 5
    {&MfpState::iprb, &MfpState::ierb, 0x10},  // D: channel 4
};

// The reload period; a value no data write can produce (a loaded state) counts as 256 ticks.
int64_t timer_period(int t) {
    const int32_t data = mfp_timer_data[t];
    return data > 0 ? data : TIMER_DATA_256;
}

// Pends the timer's channel only if its enable bit is set; attention is raised only when that
// changes the pending byte, not for a repeat expiry before delivery.
void raise_timer(int t) {
    const TimerChannel& ch = timer_channel[t];
    const uint8_t before = mfp.*ch.pending;
    mfp.*ch.pending = static_cast<uint8_t>((before | ch.bit) & mfp.*ch.enable);
    if (mfp.*ch.pending != before) cpu.attention = 1;
}

// Rounds a partly used count up, so 2.3 counts left read as 3; a full 256 reads as 0 through the
// byte mask.
int timer_data_read(int t) {
    const int64_t count = mfp_timer_count[t];
    return static_cast<int>(((count + 0xFFFFF) >> 20) & 0xFF);
}

// A stopped timer takes the new value at once; a running one finishes its present count and meets
// the value at its next reload.
void timer_data_write(int t, uint8_t v) {
    mfp_timer_data[t] = v ? int32_t{v} << 20 : TIMER_DATA_256;
    if (mfp_timer_step[t] == 0) mfp_timer_count[t] = mfp_timer_data[t];
}

}  // namespace

int mfp_read_register(uint32_t reg) {
    if (reg >= MFP_REGISTER_COUNT) return 0xFF;
    if (reg >= REG_TADR && reg <= REG_TDDR) return timer_data_read(static_cast<int>(reg - REG_TADR));
    return mfp.*stored_register[reg];
}

void mfp_write_register(uint32_t reg, uint8_t v) {
    switch (reg) {
    case REG_GPIP: break;  // inputs only
    case REG_IERA:
        mfp.iera = v;
        // Disabling a channel also drops its pending interrupt, so that enabling it later does not
        // deliver a stale one.
        mfp.ipra &= v;
        break;
    case REG_IERB:
        mfp.ierb = v;
        mfp.iprb &= v;
        break;
    case REG_IPRA: mfp.ipra &= v; break;
    case REG_IPRB: mfp.iprb &= v; break;
    case REG_ISRA:
        mfp.isra &= v;
        // Clearing an in-service bit may let a waiting lower channel through, so the CPU's
        // attention is needed again.
        cpu.attention = 1;
        break;
    case REG_ISRB:
        mfp.isrb &= v;
        cpu.attention = 1;
        break;
    case REG_IMRA:
        mfp.imra = v;
        cpu.attention = 1;
        break;
    case REG_IMRB:
        mfp.imrb = v;
        cpu.attention = 1;
        break;
    case REG_TACR:
        mfp.tacr = v & 0x0F;
        mfp_timer_step[TIMER_A] = mfp_step_table[v & 0x0F];
        break;
    case REG_TBCR:
        mfp.tbcr = v & 0x0F;
        mfp_timer_step[TIMER_B] = mfp_step_table[v & 0x0F];
        break;
    case REG_TCDCR:
        mfp.tcdcr = v & 0x77;
        // Timer C's control is in bits 4 to 6, D's in bits 0 to 2: 0x51 gives steps 0x13A1 and
        // 0x13A12. Three bits cannot reach entry 8, so neither counts events.
        mfp_timer_step[TIMER_C] = mfp_step_table[(v >> 4) & 7];
        mfp_timer_step[TIMER_D] = mfp_step_table[v & 7];
        break;
    case REG_TADR:
    case REG_TBDR:
    case REG_TCDR:
    case REG_TDDR: timer_data_write(static_cast<int>(reg - REG_TADR), v); break;
    default:
        if (reg < MFP_REGISTER_COUNT) mfp.*stored_register[reg] = v;
        break;
    }
}

void mfp_count_down(int cycles) {
    for (int t = 0; t < 4; ++t) {
        const int64_t step = mfp_timer_step[t];
        if (step <= 1) continue;
        int64_t count = int64_t{mfp_timer_count[t]} - step * cycles;
        if (count <= 0) {
            // However many periods passed, the timer raises one interrupt.
            // Mostly less than one more period has passed: no division.
            const int64_t period = timer_period(t);
            count += period;
            // Leaves the count in 1 to period and keeps the overshoot: with period 10 and count
            // -25, the first addition gives -15 and this one adds 20, leaving 5.
            if (count <= 0) count += ((-count) / period + 1) * period;
            raise_timer(t);
        }
        mfp_timer_count[t] = static_cast<int32_t>(count);
    }
}

void mfp_count_event() {
    for (int t = TIMER_A; t <= TIMER_B; ++t) {
        if (mfp_timer_step[t] != 1) continue;
        const int64_t count = int64_t{mfp_timer_count[t]} - TIMER_TICK;
        if (count <= 0) {
            mfp_timer_count[t] = static_cast<int32_t>(timer_period(t));
            raise_timer(t);
        } else {
            mfp_timer_count[t] = static_cast<int32_t>(count);
        }
    }
}

void mfp_sample_gpip(int bit) {
    uint8_t channel;
    if (bit == 5)
        channel = 0x80;  // floppy controller: channel 7
    else if (bit == 4)
        channel = 0x40;  // keyboard ACIA: channel 6
    else
        return;
    // The line is active while low; a high one pends nothing.
    if (mfp.gpip & (1u << bit)) return;
    mfp.iprb = static_cast<uint8_t>((mfp.iprb | channel) & mfp.ierb);
    cpu.attention = 1;
}

int mfp_check_interrupt() {
    if (int_mask >= 6) return 0;
    // The common case, nothing pending and unmasked, in two loads: IPRA/IPRB
    // and IMRA/IMRB are adjacent pairs.
    static_assert(offsetof(MfpState, iprb) == offsetof(MfpState, ipra) + 1 &&
                  offsetof(MfpState, imrb) == offsetof(MfpState, imra) + 1);
    // Both pairs are loaded in the same byte order and the result is only tested for zero, so the
    // host's byte order does not matter.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&mfp);
    uint16_t pending_pair, mask_pair;
    std::memcpy(&pending_pair, bytes + offsetof(MfpState, ipra), 2);
    std::memcpy(&mask_pair, bytes + offsetof(MfpState, imra), 2);
    if ((pending_pair & mask_pair) == 0) return 0;
    const uint32_t pending = (uint32_t{mfp.ipra} << 8 | mfp.iprb) & (uint32_t{mfp.imra} << 8 | mfp.imrb);
    const uint32_t service = uint32_t{mfp.isra} << 8 | mfp.isrb;
    // A higher channel number is a higher bit and wins. With channel 6 in service (0x0040), a
    // pending channel 5 (0x0020) waits, while a pending channel 7 (0x0080) interrupts it.
    if (pending <= service) return 0;
    const int n = std::bit_width(pending) - 1;
    const uint32_t bit = 1u << n;
    const uint8_t high = static_cast<uint8_t>(bit >> 8), low = static_cast<uint8_t>(bit);
    // With this bit of VR set, the channel stays in service, holding back lower ones, until the
    // program clears its bit through ISRA or ISRB.
    if (mfp.vr & 0x08) {
        mfp.isra |= high;
        mfp.isrb |= low;
    } else {
        mfp.isra &= static_cast<uint8_t>(~high);
        mfp.isrb &= static_cast<uint8_t>(~low);
    }
    mfp.ipra &= static_cast<uint8_t>(~high);
    mfp.iprb &= static_cast<uint8_t>(~low);
    // The vector joins VR's high four bits to the channel: VR 0x48 and channel 5 give 0x45.
    cpu_interrupt((mfp.vr & 0xF0) | n, 6);
    return 1;
}
