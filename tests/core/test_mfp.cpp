/*
 * Drives the emulated timer and interrupt chip through its memory-mapped registers and by direct
 * writes to its state, then checks counts, pending bits and delivered vectors. A timer count holds
 * whole ticks from bit 20 up and the fraction of a tick below, and a cycle takes off a step chosen
 * by the control register. An expiry reloads the count from the data value and, on an enabled
 * channel, sets a pending bit; mfp_check_interrupt turns that bit into a jump through the vector
 * table. The chip and the CPU are global state, so the fixture resets them before each test.
 */
#include <gtest/gtest.h>

#include <climits>

#include "core/cpu.h"
#include "core/io.h"
#include "core/memory.h"
#include "support/test_support.h"

namespace {

constexpr uint32_t TACR = 0xFFFA19, TBCR = 0xFFFA1B, TCDCR = 0xFFFA1D;
constexpr uint32_t TADR = 0xFFFA1F, TBDR = 0xFFFA21, TCDR = 0xFFFA23, TDDR = 0xFFFA25;
constexpr uint32_t IERA = 0xFFFA07, IERB = 0xFFFA09, IPRA = 0xFFFA0B, IPRB = 0xFFFA0D;
constexpr uint32_t ISRA = 0xFFFA0F, ISRB = 0xFFFA11, IMRA = 0xFFFA13, IMRB = 0xFFFA15, VR = 0xFFFA17;
// This is 80402 of the 2^20 units in a tick, so one tick lasts a little over 13 cycles.
constexpr int32_t DELAY_4 = 0x13A12;  // step of prescaler 4

struct Mfp : ::testing::Test {
    void SetUp() override {
        test_machine_reset();
        test_chips_reset();
        // Interrupt delivery pushes a stack frame, so the stack pointer has to stand in RAM with
        // room below it.
        cpu.a[7] = 0x8000;
        cpu.pc = 0x1000;
        cpu.attention = 0;
        for (uint32_t v = 0; v < 256; ++v) put_ram_long(4 * v, 0x10000 + 4 * v);  // vector n at 0x10000 + 4n
    }
    // Undoes the table built in SetUp: vector 0x4D sends pc to 0x10134, and 0x134 / 4 is 0x4D. The
    // result means nothing before a delivery, because pc starts at 0x1000.
    static uint32_t delivered_vector() { return (cpu.pc - 0x10000) / 4; }
};

}  // namespace

// The list holds registers that keep the written byte whole. Pending, in-service, control and data
// registers are left out, since writes to them clear bits, mask the value or load a count.
TEST_F(Mfp, RegistersStoreAsListed) {
    struct Case {
        uint32_t address;
        uint8_t MfpState::* reg;
    };
    const Case plain[] = {{0xFFFA03, &MfpState::aer}, {0xFFFA05, &MfpState::ddr}, {VR, &MfpState::vr},
                          {0xFFFA27, &MfpState::scr}, {0xFFFA29, &MfpState::ucr}, {0xFFFA2B, &MfpState::rsr},
                          {0xFFFA2D, &MfpState::tsr}, {0xFFFA2F, &MfpState::udr}, {IMRA, &MfpState::imra},
                          {IMRB, &MfpState::imrb}, {IERA, &MfpState::iera}, {IERB, &MfpState::ierb}};
    for (const Case& c : plain) {
        mem_write_byte(c.address, 0xA7);
        EXPECT_EQ(mfp.*c.reg, 0xA7) << std::hex << c.address;
        EXPECT_EQ(mem_read_byte(c.address), 0xA7u) << std::hex << c.address;
    }
    // The 68000 cannot drive the inputs.
    mfp.gpip = 0xB9;
    mem_write_byte(0xFFFA01, 0x00);
    EXPECT_EQ(mem_read_byte(0xFFFA01), 0xB9u);
    // Even addresses between the registers are not decoded.
    EXPECT_EQ(mem_read_byte(0xFFFA02), 0xFFu);
    mem_write_byte(0xFFFA02, 0x00);
    EXPECT_EQ(mfp.gpip, 0xB9);
}

// Timers A and B have a control register each, while C and D share TCDCR, with C in bits 4-6 and D
// in bits 0-2.
TEST_F(Mfp, ControlRegistersMaskAndChooseSteps) {
    mem_write_byte(TACR, 0xF1);
    EXPECT_EQ(mfp.tacr, 0x01);
    EXPECT_EQ(mfp_timer_step[TIMER_A], DELAY_4);
    mem_write_byte(TBCR, 0x08);
    EXPECT_EQ(mfp_timer_step[TIMER_B], 1);  // event count
    mem_write_byte(TBCR, 0x09);
    EXPECT_EQ(mfp_timer_step[TIMER_B], 0);  // pulse-width modes stand still
    // Bits 3 and 7 belong to neither timer and are dropped, so 0xFF is kept as 0x77 and both
    // timers get mode 7, the slowest prescaler.
    mem_write_byte(TCDCR, 0xFF);
    EXPECT_EQ(mfp.tcdcr, 0x77);
    EXPECT_EQ(mfp_timer_step[TIMER_C], 0x648);
    EXPECT_EQ(mfp_timer_step[TIMER_D], 0x648);
    // 0x15 splits into mode 1 for C and mode 5 for D. D's prescaler is 16 times that of C, so its
    // step is 0x13A12 / 16 = 0x13A1.
    mem_write_byte(TCDCR, 0x15);
    EXPECT_EQ(mfp_timer_step[TIMER_C], DELAY_4);
    EXPECT_EQ(mfp_timer_step[TIMER_D], 0x13A1);
    EXPECT_EQ(mem_read_byte(TCDCR), 0x15u);
}

TEST_F(Mfp, DataWriteToAStoppedTimerLoadsTheCount) {
    // A data value of 0 stands for 256 ticks, and 256 << 20 is 0x10000000, the largest count a
    // register write can give.
    mem_write_byte(TADR, 0);
    EXPECT_EQ(mfp_timer_data[TIMER_A], 0x10000000);
    EXPECT_EQ(mfp_timer_count[TIMER_A], 0x10000000);
    EXPECT_EQ(mem_read_byte(TADR), 0u);  // 256 reads as 0
    for (auto [address, t] : {std::pair{TBDR, TIMER_B}, std::pair{TCDR, TIMER_C}, std::pair{TDDR, TIMER_D}}) {
        mem_write_byte(address, 5);
        EXPECT_EQ(mfp_timer_data[t], 5 << 20);
        EXPECT_EQ(mfp_timer_count[t], 5 << 20);
        EXPECT_EQ(mem_read_byte(address), 5u);
    }
    // Partial ticks round up.
    mfp_timer_count[TIMER_B] = (3 << 20) + 1;
    EXPECT_EQ(mem_read_byte(TBDR), 4u);
    // Even the last fraction of a tick reads as 1, so a read of 0 is left to mean 256.
    mfp_timer_count[TIMER_B] = 1;
    EXPECT_EQ(mem_read_byte(TBDR), 1u);
}

TEST_F(Mfp, ControlWriteKeepsTheCount) {
    mem_write_byte(TADR, 10);
    // The count is moved away from the data value of 10, so that a reload on starting or stopping
    // the timer would show.
    mfp_timer_count[TIMER_A] = 3 << 20;
    mem_write_byte(TACR, 1);
    EXPECT_EQ(mfp_timer_count[TIMER_A], 3 << 20);
    mem_write_byte(TACR, 0);
    EXPECT_EQ(mfp_timer_count[TIMER_A], 3 << 20);
}

TEST_F(Mfp, RunningTimerTakesANewDataValueAtItsNextReload) {
    mem_write_byte(IERA, 0x20);
    mem_write_byte(TADR, 2);
    mem_write_byte(TACR, 1);
    mfp_count_down(10);
    // 2097152 - 804020 leaves 1293132, which is a little over 16 steps.
    const int32_t left = (2 << 20) - 10 * DELAY_4;
    EXPECT_EQ(mfp_timer_count[TIMER_A], left);
    mem_write_byte(TADR, 7);
    EXPECT_EQ(mfp_timer_data[TIMER_A], 7 << 20);
    EXPECT_EQ(mfp_timer_count[TIMER_A], left);  // the old period runs out first
    // The division rounds down to 16, so the added cycle makes 17, the first whole number of
    // cycles that carries the count past zero.
    const int cycles = left / DELAY_4 + 1;
    mfp_count_down(cycles);
    EXPECT_EQ(mfp.ipra, 0x20);
    // The overshoot is carried into the new period: 1293132 - 17 * 80402 is -73702, and adding 7
    // << 20 gives 7266330. A plain reload here would make the timer drift.
    EXPECT_EQ(mfp_timer_count[TIMER_A], left - cycles * DELAY_4 + (7 << 20));
}

TEST_F(Mfp, SeveralExpiriesInOneCountdownRaiseOneInterrupt) {
    mem_write_byte(IERA, 0x20);
    mem_write_byte(TADR, 1);
    mem_write_byte(TACR, 1);
    // 46 cycles are 3.5 periods of one tick.
    mfp_count_down(46);
    // 46 steps take 3698492 from 1048576. Three reloads are needed to bring the result above zero,
    // leaving 495812.
    EXPECT_EQ(mfp_timer_count[TIMER_A], (1 << 20) - 46 * DELAY_4 + 3 * (1 << 20));
    EXPECT_GT(mfp_timer_count[TIMER_A], 0);
    EXPECT_EQ(mfp.ipra, 0x20);
    EXPECT_EQ(cpu.attention, 1u);
    // Delivered once, nothing further is pending.
    int_mask = 3;
    mfp.imra = 0x20;
    EXPECT_EQ(mfp_check_interrupt(), 1);
    EXPECT_EQ(mfp_check_interrupt(), 0);
}

TEST_F(Mfp, EachTimerRaisesItsOwnChannel) {
    struct Case {
        int timer;
        uint32_t data_address;
        uint8_t MfpState::* pending;
        uint8_t MfpState::* enable;
        uint8_t bit;
    };
    const Case cases[] = {
        {TIMER_A, TADR, &MfpState::ipra, &MfpState::iera, 0x20},
        {TIMER_B, TBDR, &MfpState::ipra, &MfpState::iera, 0x01},
        {TIMER_C, TCDR, &MfpState::iprb, &MfpState::ierb, 0x20},
        {TIMER_D, TDDR, &MfpState::iprb, &MfpState::ierb, 0x10},
    };
    for (const Case& c : cases) {
        // The timers and pending bits are global, so each case needs the state reset again to show
        // its own channel alone.
        SetUp();
        mem_write_byte(c.data_address, 1);
        // Setting the step directly avoids the control registers, two of whose timers share one
        // byte.
        mfp_timer_step[c.timer] = DELAY_4;
        mfp.*c.enable = 0xFF;
        mfp_count_down(13);  // not yet: 13 * 80402 < 2^20
        EXPECT_EQ(mfp.*c.pending, 0) << c.timer;
        mfp_count_down(1);
        EXPECT_EQ(mfp.*c.pending, c.bit) << c.timer;
        EXPECT_EQ(mfp.ipra | mfp.iprb, c.bit) << c.timer;  // no other channel
    }
}

TEST_F(Mfp, AttentionOnlyWhenTheExpiryChangesThePendingByte) {
    mem_write_byte(TADR, 1);
    mem_write_byte(TACR, 1);
    // Not enabled: nothing becomes pending and attention stays 0.
    mfp_count_down(20);
    EXPECT_EQ(mfp.ipra, 0);
    EXPECT_EQ(cpu.attention, 0u);
    mem_write_byte(IERA, 0x20);
    // The expiry missed while the channel was disabled is not made up for. 489112 units are left
    // at this point and 20 cycles take 1608040, so the timer expires again within this call.
    mfp_count_down(20);
    EXPECT_EQ(mfp.ipra, 0x20);
    EXPECT_EQ(cpu.attention, 1u);
    // Already pending: an expiry changes nothing.
    cpu.attention = 0;
    mfp_count_down(20);
    EXPECT_EQ(cpu.attention, 0u);
    // Writes that only remove or reconfigure do not set it either.
    mem_write_byte(IPRA, 0xFF);
    mem_write_byte(IERA, 0x20);
    mem_write_byte(IERB, 0x00);
    mem_write_byte(IPRB, 0x00);
    mem_write_byte(VR, 0x40);
    EXPECT_EQ(cpu.attention, 0u);
    // Changing an in-service or mask register can make a waiting interrupt deliverable, so these
    // writes set attention even with nothing waiting to be delivered.
    for (uint32_t address : {ISRA, ISRB, IMRA, IMRB}) {
        cpu.attention = 0;
        mem_write_byte(address, 0xFF);
        EXPECT_EQ(cpu.attention, 1u) << std::hex << address;
    }
}

TEST_F(Mfp, EventCountModeCountsLines) {
    mem_write_byte(IERA, 0x21);
    mem_write_byte(TADR, 3);
    mem_write_byte(TBDR, 1);
    mem_write_byte(TACR, 8);
    mem_write_byte(TBCR, 8);
    // A step of 1 marks event mode and is not a rate. Taken as a rate it would remove 100000 units
    // here.
    mfp_count_down(100000);  // delay countdown leaves event timers alone
    EXPECT_EQ(mfp_timer_count[TIMER_A], 3 << 20);
    mfp_count_event();
    EXPECT_EQ(mfp.ipra, 0x01);  // timer B: one tick
    EXPECT_EQ(mfp_timer_count[TIMER_B], 1 << 20);
    // Timer B has expired again, but its bit was already set, so only timer A's bit is looked at
    // from here on.
    mfp_count_event();
    EXPECT_EQ(mfp.ipra & 0x20, 0);
    EXPECT_EQ(mem_read_byte(TADR), 1u);
    mfp_count_event();
    EXPECT_EQ(mfp.ipra & 0x20, 0x20);
    EXPECT_EQ(mfp_timer_count[TIMER_A], 3 << 20);  // a plain reload
    // Timers C and D never count events.
    mfp_timer_step[TIMER_C] = 1;
    mfp_timer_count[TIMER_C] = 1 << 20;
    mfp_count_event();
    EXPECT_EQ(mfp_timer_count[TIMER_C], 1 << 20);
}

// A reload of zero or less could never lift the count above zero, so a loop that only adds the
// data value would not end. Whatever it starts from, timer A must come out between 1 and 256 <<
// 20.
TEST_F(Mfp, ValuesNoRegisterWriteProducesNeverSpinOrOverflow) {
    mfp.iera = 0xFF;
    for (int32_t data : {0, -5, INT32_MIN}) {
        for (int32_t count : {INT32_MIN, -1, 0, 1, INT32_MAX}) {
            mfp_timer_data[TIMER_A] = data;
            mfp_timer_count[TIMER_A] = count;
            // The largest step times the largest cycle count needs 62 bits, so the product cannot
            // be formed in 32.
            mfp_timer_step[TIMER_A] = INT32_MAX;
            mfp_count_down(INT32_MAX);
            EXPECT_GT(mfp_timer_count[TIMER_A], 0);
            EXPECT_LE(mfp_timer_count[TIMER_A], 0x10000000);
            mfp_timer_step[TIMER_B] = 1;
            mfp_timer_data[TIMER_B] = data;
            mfp_timer_count[TIMER_B] = count;
            mfp_count_event();
            (void)mem_read_byte(TADR);
            (void)mem_read_byte(TBDR);
        }
    }
}

TEST_F(Mfp, HigherChannelIsDeliveredFirst) {
    mfp.iera = mfp.imra = 0x21;
    // Channels 8 to 15 are bits 0 to 7 of the A registers and channels 0 to 7 those of the B
    // registers, so bit 5 of ipra is channel 13.
    mfp.ipra = 0x21;  // timers A (13) and B (8)
    // The high half of VR is the vector base and the channel number fills the low four bits: 0x40
    // | 13 is vector 0x4D. Bit 3 clear selects automatic end of interrupt.
    mem_write_byte(VR, 0x40);
    int_mask = 3;
    EXPECT_EQ(mfp_check_interrupt(), 1);
    EXPECT_EQ(delivered_vector(), 0x40u | 13);
    EXPECT_EQ(int_mask, 6);
    EXPECT_EQ(mfp.ipra, 0x01);
    EXPECT_EQ(mfp.isra, 0x00);  // automatic end of interrupt
    EXPECT_EQ(mfp_check_interrupt(), 0);  // mask 6 holds it back
    // The chip interrupts at level 6, so a mask of 5 is the highest that lets it through.
    int_mask = 5;
    EXPECT_EQ(mfp_check_interrupt(), 1);
    EXPECT_EQ(delivered_vector(), 0x40u | 8);
    EXPECT_EQ(mfp.ipra, 0x00);
}

TEST_F(Mfp, MasksDecideWhatIsPending) {
    mfp.ipra = 0x20;
    mfp.iprb = 0x40;
    mfp.imrb = 0x40;  // channel 13 masked
    mfp.vr = 0x40;
    int_mask = 0;
    EXPECT_EQ(mfp_check_interrupt(), 1);
    EXPECT_EQ(delivered_vector(), 0x40u | 6);
    EXPECT_EQ(mfp.ipra, 0x20);  // a masked channel stays pending
    // Delivery raised the mask to 6. Lowering it again leaves IMRA as the reason that channel 13
    // is held back.
    int_mask = 0;
    EXPECT_EQ(mfp_check_interrupt(), 0);
}

TEST_F(Mfp, SoftwareEndOfInterruptHoldsLowerChannels) {
    // Bit 3 of VR selects software end of interrupt, where delivery sets the in-service bit and
    // the handler has to clear it.
    mfp.vr = 0x48;
    mfp.imra = mfp.imrb = 0xFF;
    mfp.iprb = 0x40;  // channel 6
    int_mask = 3;
    EXPECT_EQ(mfp_check_interrupt(), 1);
    EXPECT_EQ(mfp.isrb, 0x40);
    EXPECT_EQ(delivered_vector(), 0x40u | 6);
    // Lower (5) and equal (6) channels wait while 6 is in service.
    int_mask = 3;
    mfp.iprb = 0x20;
    EXPECT_EQ(mfp_check_interrupt(), 0);
    mfp.iprb = 0x60;
    EXPECT_EQ(mfp_check_interrupt(), 1);  // 0x60 > 0x40: the lower bits decide
    EXPECT_EQ(delivered_vector(), 0x40u | 6);
    // A higher channel is delivered and nests.
    int_mask = 3;
    // Channel 5 is still pending from the 0x60 above, and channel 8 goes ahead of it.
    mfp.ipra = 0x01;
    EXPECT_EQ(mfp_check_interrupt(), 1);
    EXPECT_EQ(delivered_vector(), 0x40u | 8);
    EXPECT_EQ(mfp.isra, 0x01);
    // The handlers end their service by clearing the bits.
    mem_write_byte(ISRA, 0xFE);
    mem_write_byte(ISRB, 0xBF);
    EXPECT_EQ(mfp.isra | mfp.isrb, 0);
    // With both in-service bits cleared, the channel 5 request that has waited since the 0x60
    // write gets through.
    int_mask = 3;
    EXPECT_EQ(mfp_check_interrupt(), 1);
    EXPECT_EQ(delivered_vector(), 0x40u | 5);
}

TEST_F(Mfp, EnableWritesClearPending) {
    mfp.ipra = 0xFF;
    mfp.iprb = 0xFF;
    mem_write_byte(IERB, 0x00);
    EXPECT_EQ(mfp.iprb, 0x00);
    // Bits left enabled keep their pending state, so 0xFF becomes 0x21. The later IPRA write of
    // 0xDF clears bit 5 alone, leaving 0x01.
    mem_write_byte(IERA, 0x21);
    EXPECT_EQ(mfp.ipra, 0x21);
    mem_write_byte(IPRA, 0xDF);
    EXPECT_EQ(mfp.ipra, 0x01);
}

TEST_F(Mfp, GpipLinesAreSampledByLevel) {
    // The inputs are active low. 0xB9 has bits 5 and 4 high, so neither line asks for an interrupt
    // although both channels are enabled.
    mfp.gpip = 0xB9;
    mfp.ierb = 0xC0;
    mfp_sample_gpip(5);
    mfp_sample_gpip(4);
    EXPECT_EQ(mfp.iprb, 0);
    EXPECT_EQ(cpu.attention, 0u);

    mfp.gpip = 0x99;  // floppy line low
    mfp_sample_gpip(5);
    EXPECT_EQ(mfp.iprb, 0x80);
    EXPECT_EQ(cpu.attention, 1u);
    mfp.iprb = 0;
    cpu.attention = 0;
    mfp_sample_gpip(5);  // still low: pending again
    EXPECT_EQ(mfp.iprb, 0x80);
    EXPECT_EQ(cpu.attention, 1u);

    mfp.gpip = 0xA9;  // ACIA line low, but channel 6 not enabled
    mfp.ierb = 0x80;
    mfp.iprb = 0;
    cpu.attention = 0;
    mfp_sample_gpip(4);
    EXPECT_EQ(mfp.iprb, 0);
    EXPECT_EQ(cpu.attention, 1u);  // set whether or not the byte changed
    mfp.ierb = 0x40;
    mfp_sample_gpip(4);
    EXPECT_EQ(mfp.iprb, 0x40);
}
