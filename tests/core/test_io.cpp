/*
 * Exercises the memory-mapped chip registers by address and checks the chip globals behind them.
 * Accesses go through the mem_ functions, as the CPU's would, or through the io_ functions, which
 * return words without sign extension. The fixture resets machine and chips before each test,
 * which then sets globals directly, makes its accesses and compares. Accesses that must have no
 * effect are checked with a ChipSnapshot before and after, and those that no chip answers by the
 * exception frame on the emulated stack. The last test repeats such probes from a program running
 * on the emulated CPU.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <vector>

#include "core/cpu.h"
#include "core/emulation.h"
#include "core/io.h"
#include "core/memory.h"
#include "core/paths.h"
#include "core/sound.h"
#include "sdl_hooks.h"
#include "support/test_support.h"

namespace {

// The known stack top and handler address make a bus error easy to recognise: the program counter
// becomes 0x5000 and the frame lies just below 0x8000. A vector's address is four times its
// number.
struct IoMap : ::testing::Test {
    void SetUp() override {
        test_machine_reset();
        test_chips_reset();
        cpu.a[7] = 0x8000;
        put_ram_long(4 * VECTOR_BUS_ERROR, 0x5000);
    }
};

// Every chip global the map can store into, compared as raw bytes.
struct ChipSnapshot {
    std::vector<uint8_t> bytes;
    template <typename T>
    void add(const T& v) {
        const auto* p = reinterpret_cast<const uint8_t*>(&v);
        // T is deduced as an array type for globals such as palette, so sizeof covers the whole
        // array and not just a pointer.
        bytes.insert(bytes.end(), p, p + sizeof v);
    }
    // The globals are always added in the same order, so two snapshots can be compared byte by
    // byte. cpu.attention is included so that a stray request for an interrupt check counts as a
    // change too.
    static ChipSnapshot take() {
        ChipSnapshot s;
        s.add(mmu_config), s.add(video_base_high), s.add(video_base_mid), s.add(video_counter);
        s.add(sync_mode), s.add(sync_writes), s.add(palette), s.add(shift_mode), s.add(display_changed);
        s.add(dma_mode), s.add(dma_status), s.add(dma_sector_count), s.add(hdc_register);
        s.add(dma_address_high), s.add(dma_address_mid), s.add(dma_address_low);
        s.add(fdc_command), s.add(fdc_status), s.add(fdc_track), s.add(fdc_sector), s.add(fdc_data);
        s.add(psg_regs), s.add(psg_volume_written), s.add(psg_envelope_restart);
        s.add(acia_control), s.add(acia_status), s.add(acia_data), s.add(midi_control);
        s.add(mfp), s.add(mfp_timer_data), s.add(mfp_timer_count), s.add(mfp_timer_step);
        s.add(cpu.attention);
        return s;
    }
};

}  // namespace

TEST_F(IoMap, ByteRegistersStoreAndReadBack) {
    struct Case {
        uint32_t address;
        uint8_t* reg;
    };
    const Case cases[] = {
        {0xFF8001, &mmu_config},       {0xFF8201, &video_base_high},  {0xFF8203, &video_base_mid},
        {0xFF820A, &sync_mode},        {0xFF8260, &shift_mode},       {0xFF8609, &dma_address_high},
        {0xFF860B, &dma_address_mid},  {0xFF860D, &dma_address_low},
    };
    for (const Case& c : cases) {
        // All bits clear, mixed and all set: these registers keep the full byte. The first two
        // values also tell a real read from the 0xFF of an unlisted address.
        for (uint8_t v : {0x00, 0xA5, 0xFF}) {
            mem_write_byte(c.address, v);
            EXPECT_EQ(*c.reg, v) << std::hex << c.address;
            EXPECT_EQ(mem_read_byte(c.address), v) << std::hex << c.address;
        }
    }
}

TEST_F(IoMap, WordAccessToByteRegistersIsTwoByteAccesses) {
    // The counter's three bytes sit at the odd addresses 0xFF8205, 0xFF8207 and 0xFF8209. The even
    // bytes between them read 0xFF, which gives 0xFF12 for the first word.
    video_counter = 0x00123456;
    EXPECT_EQ(io_read_word(0xFF8204), 0xFF12);  // 0xFF8204 is unlisted
    EXPECT_EQ(io_read_word(0xFF8206), 0xFF34);
    EXPECT_EQ(io_read_long(0xFF8204), 0xFF12FF34u);
    EXPECT_EQ(mem_read_word(0xFF8208), 0xFFFFFF56u);  // the bus sign-extends

    // The high byte 0x12 falls on unlisted 0xFF8200 and is lost; 0x34 reaches 0xFF8201.
    mem_write_word(0xFF8200, 0x1234);
    EXPECT_EQ(video_base_high, 0x34);
    // The bytes go to rising addresses: 0xAA and 0x00 are dropped, 0xBB lands in 0xFF8201 and 0x77
    // in 0xFF8203.
    mem_write_long(0xFF8200, 0xAABB0077);
    EXPECT_EQ(video_base_high, 0xBB);
    EXPECT_EQ(video_base_mid, 0x77);
    EXPECT_EQ(io_read_word(0xFF8202), 0xFF77);

    // The video counter is read-only.
    mem_write_long(0xFF8204, 0);
    mem_write_word(0xFF8208, 0);
    EXPECT_EQ(video_counter, 0x00123456u);
}

TEST_F(IoMap, SyncModeCountsEveryWrite) {
    mem_write_word(0xFF820A, 0x0200);  // low byte goes to 0xFF820B, which is unlisted
    EXPECT_EQ(sync_mode, 0x02);
    EXPECT_EQ(sync_writes, 1);
    mem_write_byte(0xFF820A, 0);
    mem_write_byte(0xFF820A, 2);
    // Writes are counted whatever their value. The frame loop opens the lower border by this
    // count, so going back to an earlier value must not cancel out.
    EXPECT_EQ(sync_writes, 3);
    mem_read_byte(0xFF820A);
    EXPECT_EQ(sync_writes, 3);
}

TEST_F(IoMap, ShiftModeAndPaletteMarkTheDisplayChanged) {
    mem_write_byte(0xFF8260, 0xF1);
    EXPECT_EQ(shift_mode, 0xF1);  // all 8 bits kept
    EXPECT_EQ(display_changed, 1);

    // The shift mode write has already set the flag, so it is cleared to show that the palette
    // write sets it by itself.
    display_changed = 0;
    mem_write_word(0xFF8240, 0xFFFF);
    // A palette entry keeps three bits for each colour: 0xFFFF & 0x0777.
    EXPECT_EQ(palette[0], 0x0777);
    EXPECT_EQ(display_changed, 1);
    // Entries are two bytes apart: (0xFF825C - 0xFF8240) / 2 = 14, and the low word of the long
    // goes to entry 15.
    mem_write_long(0xFF825C, 0x01230456);
    EXPECT_EQ(palette[14], 0x0123);
    EXPECT_EQ(palette[15], 0x0456);
    // Bit 15 is clear here, so the bus's sign extension leaves the value unchanged.
    EXPECT_EQ(mem_read_word(0xFF825E), 0x0456u);
    EXPECT_EQ(io_read_long(0xFF825C), 0x01230456u);
}

TEST_F(IoMap, WordOnlyRegistersIgnoreByteAccess) {
    // Nonzero contents, so that the zero bytes written below would show if they were stored, and
    // none of them reads as 0xFF by itself.
    palette[1] = 0x0123;
    dma_status = 0x0001;
    dma_mode = 0x0090;
    const ChipSnapshot before = ChipSnapshot::take();
    for (uint32_t address : {0xFF8242u, 0xFF8243u, 0xFF8604u, 0xFF8605u, 0xFF8606u, 0xFF8607u}) {
        EXPECT_EQ(mem_read_byte(address), 0xFFu) << std::hex << address;
        mem_write_byte(address, 0x00);
    }
    EXPECT_EQ(ChipSnapshot::take().bytes, before.bytes);
}

// The mode is tested from the top: bit 4 selects the sector count, otherwise bit 3 the hard disk
// register, otherwise bits 1 and 2 a floppy register. 0x0084 has neither bit 4 nor bit 3, and its
// 0x04 selects the sector register.
TEST_F(IoMap, DmaModeSelectsTheRegisterBehind8604) {
    struct Case {
        uint16_t mode;
        uint16_t written;
        uint16_t read_back;
        const void* reg;
    };
    const Case cases[] = {
        {0x0090, 0x1234, 0x1234, &dma_sector_count},  // bit 4 wins over bit 3
        {0x0018, 0xBEEF, 0xBEEF, &dma_sector_count},
        {0x0088, 0xCAFE, 0xCAFE, &hdc_register},
        {0x0082, 0x1250, 0x0050, &fdc_track},
        {0x0084, 0x3407, 0x0007, &fdc_sector},
        {0x0086, 0x56AB, 0x00AB, &fdc_data},
    };
    for (const Case& c : cases) {
        mem_write_word(0xFF8606, c.mode);
        EXPECT_EQ(dma_mode, c.mode);
        mem_write_word(0xFF8604, c.written);
        // The floppy registers are 8 bits wide: 0x1250 is stored as 0x50 and reads back with a
        // zero high byte.
        EXPECT_EQ(io_read_word(0xFF8604), c.read_back) << std::hex << c.mode;
    }
    // After all the rounds each register still holds the last value meant for it, so no write
    // spilled into another one. The sector count was written twice and keeps 0xBEEF.
    EXPECT_EQ(dma_sector_count, 0xBEEF);
    EXPECT_EQ(hdc_register, 0xCAFE);
    EXPECT_EQ(fdc_track, 0x50);
    EXPECT_EQ(fdc_sector, 0x07);
    EXPECT_EQ(fdc_data, 0xAB);

    // Address 0xFF8606 takes the mode on a write but returns the status on a read. The last mode
    // written was 0x0086, so the two cannot be confused.
    dma_status = 0x0003;
    EXPECT_EQ(io_read_word(0xFF8606), 0x0003);
}

TEST_F(IoMap, FloppyCommandAndStatus) {
    // With the selection bits clear, 0xFF8604 is the command register for writes and the status
    // register for reads.
    mem_write_word(0xFF8606, 0x0080);
    mem_write_word(0xFF8604, 0x01D0);  // force interrupt without condition
    EXPECT_EQ(fdc_command, 0xD0);

    fdc_status = 0x81;
    fdc_force_interrupt = 0;
    // The line is active low: a cleared bit means the controller is requesting, a set bit that the
    // request is released.
    mfp.gpip &= static_cast<uint8_t>(~GPIP_FDC_LINE);
    EXPECT_EQ(io_read_word(0xFF8604), 0x0081);
    EXPECT_TRUE(mfp.gpip & GPIP_FDC_LINE);  // the status read releases the line

    // While this flag is set, reading the status leaves the request standing.
    fdc_force_interrupt = 1;
    mfp.gpip &= static_cast<uint8_t>(~GPIP_FDC_LINE);
    io_read_word(0xFF8604);
    EXPECT_FALSE(mfp.gpip & GPIP_FDC_LINE);
}

TEST_F(IoMap, SoundChipSelectAndData) {
    mem_write_byte(0xFF8800, 0x1E);  // only the low four bits select
    EXPECT_EQ(psg_select, 14);
    // The value argument is wider than a byte; only the low eight bits of 0x1FF are stored.
    mem_write_byte(0xFF8802, 0x1FF);
    EXPECT_EQ(psg_regs[14], 0xFF);
    EXPECT_EQ(mem_read_byte(0xFF8800), 0xFFu);
    // The register held 0xFF, the same as an address that does not answer. A different value
    // proves that 0xFF8800 reads the selected register.
    psg_regs[14] = 0x42;
    EXPECT_EQ(mem_read_byte(0xFF8800), 0x42u);
    EXPECT_EQ(mem_read_byte(0xFF8802), 0xFFu);
    EXPECT_EQ(mem_read_byte(0xFF8801), 0xFFu);

    // The block repeats every four bytes up to 0xFF88FF.
    mem_write_byte(0xFF88FC, 3);
    mem_write_byte(0xFF88FE, 0x77);
    EXPECT_EQ(psg_regs[3], 0x77);
    // Odd addresses in the block are ignored, so neither the selection nor register 3 may change.
    mem_write_byte(0xFF8801, 5);
    mem_write_byte(0xFF8803, 0x11);
    EXPECT_EQ(psg_select, 3);
    EXPECT_EQ(psg_regs[3], 0x77);

    // A long write selects R14, then writes 0x12 to it.
    mem_write_long(0xFF8800, 0x0E001234);
    // The bytes are handled in address order; 0x00 and 0x34 fall on odd addresses and are dropped.
    // Were the data byte handled first, it would go to register 3, which was still selected.
    EXPECT_EQ(psg_select, 14);
    EXPECT_EQ(psg_regs[14], 0x12);
}

TEST_F(IoMap, SoundChipDataWriteFlags) {
    struct Case {
        int reg;
        int volume_flag;  // -1: none
        bool envelope;
    };
    // Registers 8 to 10 flag their channel's volume, 13 restarts the envelope and 12 clears
    // psg_regs[20], an entry beyond the chip's sixteen registers that holds 99 as a marker.
    const Case cases[] = {{7, -1, false}, {8, 0, false}, {9, 1, false}, {10, 2, false}, {11, -1, false},
                          {12, -1, false}, {13, -1, true}, {15, -1, false}};
    for (const Case& c : cases) {
        // The flags stay set once raised, so each round has to start from zero.
        std::memset(psg_volume_written, 0, sizeof psg_volume_written);
        psg_envelope_restart = 0;
        psg_regs[20] = 99;
        mem_write_byte(0xFF8800, static_cast<uint32_t>(c.reg));
        mem_write_byte(0xFF8802, 0x0A);
        EXPECT_EQ(psg_regs[c.reg], 0x0A);
        for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(psg_volume_written[ch], ch == c.volume_flag ? 1 : 0) << c.reg;
        EXPECT_EQ(psg_envelope_restart, c.envelope ? 1 : 0) << c.reg;
        EXPECT_EQ(psg_regs[20], c.reg == 12 ? 0 : 99) << c.reg;
    }
}

TEST_F(IoMap, SoundChipDataWriteSynthesisesWithTheOldValuesFirst) {
    init_sound_tables();
    psg_regs[7] = 0x3F;  // tones and noise off: each channel plays its volume as a level
    psg_regs[8] = 15;
    // One 50 Hz frame of cycles, 313 lines of 512, that has passed but has not yet been turned
    // into samples.
    sound_cycles = 313 * 512;
    // The new samples start at the current write position, so it is noted before the register
    // write produces them.
    const int start = ring_write, before = ring_count;
    mem_write_byte(0xFF8800, 8);
    mem_write_byte(0xFF8802, 0);  // silence channel A
    const int produced = ring_count - before;
    ASSERT_GT(produced, 0);
    EXPECT_EQ(sound_cycles, 0);
    // The samples may run past the end of the ring, hence the modulo. They must be nonzero because
    // the elapsed time still belongs to volume 15; storing the 0 first would silence them.
    for (int i = 0; i < produced; ++i)
        EXPECT_NE(sample_ring[static_cast<size_t>((start + i) % RING_SIZE)], 0) << i;
    EXPECT_EQ(psg_regs[8], 0);
    EXPECT_EQ(psg_volume_written[0], 1);  // set after the synthesis, which clears it
}

TEST_F(IoMap, SoundChipSelectFromALoadedStateStaysInRange) {
    // The selection is masked when it is used and not just when it is written: the low four bits
    // of 0x7FFFFFF5 give 5, and those of -1 give 15. Without that, the array would be indexed out
    // of bounds.
    psg_select = 0x7FFFFFF5;  // a state file may hold anything here
    psg_regs[5] = 0x33;
    EXPECT_EQ(mem_read_byte(0xFF8800), 0x33u);
    mem_write_byte(0xFF8802, 0x44);
    EXPECT_EQ(psg_regs[5], 0x44);
    psg_select = -1;
    EXPECT_EQ(mem_read_byte(0xFF8800), static_cast<uint32_t>(psg_regs[15] & 0xFF));
}

TEST_F(IoMap, KeyboardAndMidiAcia) {
    acia_status = 0x81;
    acia_data = 0x39;
    // 0x81 with the transmit-empty bit 0x02 added on the way out.
    EXPECT_EQ(mem_read_byte(0xFFFC00), 0x83u);  // transmit register always empty
    mem_write_byte(0xFFFC00, 0x96);
    EXPECT_EQ(acia_control, 0x96);

    mfp.gpip &= static_cast<uint8_t>(~GPIP_ACIA_LINE);
    // Reading the data acknowledges the byte: the status is cleared and the active-low interrupt
    // line goes back to 1.
    EXPECT_EQ(mem_read_byte(0xFFFC02), 0x39u);
    EXPECT_EQ(acia_status, 0x00);
    EXPECT_TRUE(mfp.gpip & GPIP_ACIA_LINE);

    // 0xB6 is the earlier 0x96 with 0x20 added, so bit 5 makes the difference to the read above.
    acia_control = 0xB6;  // bit 5: data reads leave the status alone
    acia_status = 0x81;
    mfp.gpip &= static_cast<uint8_t>(~GPIP_ACIA_LINE);
    EXPECT_EQ(mem_read_byte(0xFFFC02), 0x39u);
    EXPECT_EQ(acia_status, 0x81);
    EXPECT_FALSE(mfp.gpip & GPIP_ACIA_LINE);

    mem_write_byte(0xFFFC04, 0x95);
    EXPECT_EQ(midi_control, 0x95);
    // The MIDI side answers with fixed values, whatever was written to its control register.
    EXPECT_EQ(mem_read_byte(0xFFFC04), 0x02u);
    EXPECT_EQ(mem_read_byte(0xFFFC06), 0x01u);
    EXPECT_EQ(io_read_word(0xFFFC04), 0x02FF);
}

TEST_F(IoMap, UnlistedAddressesInsideTheRegisterPagesReadFFAndIgnoreWrites) {
    const uint32_t unlisted[] = {0xFF8000, 0xFF8002, 0xFF80FF, 0xFF8200, 0xFF820B, 0xFF820C, 0xFF8261,
                                 0xFF8262, 0xFF827F, 0xFF8600, 0xFF8608, 0xFF860A, 0xFF860F, 0xFF86FF,
                                 0xFF88FF, 0xFFFA00, 0xFFFA30, 0xFFFA31, 0xFFFA3F, 0xFFFC01, 0xFFFC03,
                                 0xFFFC07, 0xFFFC08, 0xFFFC1F};
    mfp.gpip = 0xB9;
    const ChipSnapshot before = ChipSnapshot::take();
    for (uint32_t address : unlisted) {
        EXPECT_EQ(mem_read_byte(address), 0xFFu) << std::hex << address;
        // Two different values, because a stray store of the value a register already holds would
        // go unnoticed.
        mem_write_byte(address, 0x5A);
        mem_write_byte(address, 0x00);
    }
    // The addresses are chosen so that all four bytes of a long access are unlisted, as with
    // 0xFF827C to 0xFF827F.
    for (uint32_t address : {0xFF8002u, 0xFF80FCu, 0xFF820Cu, 0xFF8262u, 0xFF827Cu, 0xFF86FCu, 0xFFFA30u,
                             0xFFFA3Cu, 0xFFFC08u, 0xFFFC1Cu}) {
        EXPECT_EQ(mem_read_word(address), 0xFFFFFFFFu) << std::hex << address;
        mem_write_word(address, 0x1234);
        mem_write_long(address, 0x12345678);
    }
    EXPECT_EQ(ChipSnapshot::take().bytes, before.bytes);
    EXPECT_EQ(cpu.a[7], 0x8000u);  // no bus error inside the pages the chips decode
}

TEST_F(IoMap, MovepPastTheTopOfTheWindowWrapsIntoIt) {
    // MOVEP writes to every other address, so 0x11 goes to 0xFFFFFF and 0x07 two bytes further.
    // That byte must land at 0xFF8001 inside the register window, not at address 1 in RAM.
    mem_write_movep_word(0xFFFFFF, 0x1107);  // second byte's address is 0x1000001
    EXPECT_EQ(mmu_config, 0x07);
}

// Outside the pages 0xFF80xx, 0xFF82xx, 0xFF86xx, 0xFF88xx, 0xFFFAxx and
// 0xFFFCxx no chip answers, nor in the upper parts of 0xFF82xx (from 0x80),
// 0xFFFAxx (from 0x40) and 0xFFFCxx (from 0x20), where later models have chips.
TEST_F(IoMap, AddressesNoChipDecodesRaiseOneBusErrorPerAccess) {
    struct Case {
        int size;
        bool read;
        uint32_t address;
    };
    const Case cases[] = {
        {1, true, 0xFF8900},  {1, false, 0xFF8A55}, {2, true, 0xFF8900},  {2, false, 0xFF8AFE},
        {4, true, 0xFF8900},  {4, false, 0xFF8904}, {4, true, 0xFF8AFC},  {1, true, 0xFF8100},
        {1, false, 0xFF81FF}, {2, true, 0xFF8300},  {1, true, 0xFF8700},  {2, true, 0xFF8B00},
        {4, true, 0xFF8E00},  {2, true, 0xFF9200},  {1, false, 0xFFF9FF}, {1, true, 0xFFFB01},
        {2, false, 0xFFFD00}, {1, true, 0xFFFE00},  {4, true, 0xFFFE00},  {1, true, 0xFFFFFF},
        {2, true, 0xFFFFFE},  {1, true, 0xFF8280},  {4, false, 0xFF8280}, {2, true, 0xFF82FE},
        {1, false, 0xFF82FF}, {1, true, 0xFFFA40},  {2, false, 0xFFFA80}, {4, true, 0xFFFAFC},
        {1, true, 0xFFFC20},  {1, false, 0xFFFC21}, {2, true, 0xFFFCFE},
    };
    for (const Case& c : cases) {
        // Run again for each case to put the stack pointer and the vector back; otherwise the
        // frames would pile up and the fixed addresses below would not fit.
        SetUp();
        cpu.pc = 0x1000;
        uint32_t result = 0;
        if (c.read) {
            result = c.size == 1 ? mem_read_byte(c.address) : c.size == 2 ? mem_read_word(c.address)
                                                                           : mem_read_long(c.address);
        } else if (c.size == 1) {
            mem_write_byte(c.address, 0);
        } else if (c.size == 2) {
            mem_write_word(c.address, 0);
        } else {
            mem_write_long(c.address, 0);
        }
        SCOPED_TRACE(::testing::Message() << c.size << (c.read ? " read " : " write ") << std::hex << c.address);
        // One frame leaves the stack pointer at 0x7FF2. A word or long split into separately
        // failing bytes would push more than one.
        EXPECT_EQ(cpu.a[7], 0x8000u - 14);  // exactly one group-0 frame
        EXPECT_EQ(cpu.pc, 0x5000u);
        // The frame starts with a status word, in which bit 4 is set for a read, followed by the
        // address of the access. For words and longs that is the address of the first byte.
        EXPECT_EQ(ram_long(0x8000 - 14 + 2), c.address);
        EXPECT_EQ(ram_word(0x8000 - 14) & 0x10, c.read ? 0x10 : 0);
        if (c.read) {
            // A byte read returns plain 0xFF, while a word is sign-extended and so comes back as
            // all ones, like a long.
            const uint32_t all_ones = c.size == 1 ? 0xFF : 0xFFFFFFFF;
            EXPECT_EQ(result, all_ones);
        }
    }
}

TEST_F(IoMap, ResetIoChips) {
    // The monitor type decides two results: it becomes the shift mode, and type 2 clears bit 7 of
    // gpip, giving 0x39 in place of 0xB9.
    for (int32_t monitor : {0, 2}) {
        // Junk everywhere first.
        mfp.tacr = 7, mfp.tbcr = 8, mfp.tcdcr = 0x77;
        for (int t = 0; t < 4; ++t) mfp_timer_data[t] = 5, mfp_timer_count[t] = 6, mfp_timer_step[t] = 7;
        for (int w = 0; w < 26; ++w) psg_regs[w] = 100 + w;
        video_base_mid = 1, video_base_high = 2, dma_status = 0, shift_mode = 9;
        mfp.iera = 0x21, mfp.ipra = 0x20, mfp.isrb = 0x40, mfp.imra = 0xFF, mfp.vr = 0x48, mfp.aer = 3;
        palette[3] = 0x123, sync_mode = 0, video_counter = 0x4444, mmu_config = 5;
        dma_mode = 0x90, dma_sector_count = 3, fdc_track = 40, acia_control = 0x96;
        monitor_type = monitor;

        reset_io_chips();

        EXPECT_EQ(mfp.tacr | mfp.tbcr | mfp.tcdcr, 0);
        for (int t = 0; t < 4; ++t) {
            EXPECT_EQ(mfp_timer_data[t], 0x10000000);
            EXPECT_EQ(mfp_timer_count[t], 0x10000000);
            EXPECT_EQ(mfp_timer_step[t], 0);
        }
        // The entries up to 22 are cleared; the last three have start values other than zero.
        for (int w = 0; w < 23; ++w) EXPECT_EQ(psg_regs[w], 0) << w;
        EXPECT_EQ(psg_regs[23], 1);
        EXPECT_EQ(psg_regs[24], 124);
        EXPECT_EQ(psg_regs[25], 125);
        EXPECT_EQ(video_base_mid, 0);
        EXPECT_EQ(video_base_high, 0);
        EXPECT_EQ(dma_status, 1);
        EXPECT_EQ(shift_mode, monitor);
        EXPECT_EQ(mfp.gpip, monitor == 2 ? 0x39 : 0xB9);
        // Left alone:
        EXPECT_EQ(mfp.iera, 0x21);
        EXPECT_EQ(mfp.ipra, 0x20);
        EXPECT_EQ(mfp.isrb, 0x40);
        EXPECT_EQ(mfp.imra, 0xFF);
        EXPECT_EQ(mfp.vr, 0x48);
        EXPECT_EQ(mfp.aer, 3);
        EXPECT_EQ(palette[3], 0x123);
        EXPECT_EQ(sync_mode, 0);
        EXPECT_EQ(video_counter, 0x4444u);
        EXPECT_EQ(mmu_config, 5);
        EXPECT_EQ(dma_mode, 0x90);
        EXPECT_EQ(dma_sector_count, 3);
        EXPECT_EQ(fdc_track, 40);
        EXPECT_EQ(acia_control, 0x96);
    }
    // The loop ends with type 2, which would otherwise carry over into later tests.
    monitor_type = 0;
}

// The audio thread reads the sound-chip registers: their reset happens inside one hold of the lock.
TEST_F(IoMap, ResetIoChipsClearsTheSoundChipUnderTheAudioLock) {
    for (int w = 0; w < 26; ++w) psg_regs[w] = 15;
    int depth = 0;
    bool set_when_locked = false, cleared_inside = false;
    // The hook sees each lock (true) and unlock (false). Locks can nest, so depth picks out the
    // outermost pair: the old value 15 must still be there when it is taken, and the reset values
    // in place when it is released. Clearing before the lock fails the first condition, clearing
    // after the unlock the second.
    audio_lock_hook = [&](bool locking) {
        if (locking && depth++ == 0) set_when_locked = psg_regs[8] == 15;
        if (!locking && --depth == 0 && set_when_locked && psg_regs[8] == 0 && psg_regs[23] == 1)
            cleared_inside = true;
    };
    reset_io_chips();
    // The hook refers to local variables, so it has to be removed before they go out of scope.
    audio_lock_hook = nullptr;
    EXPECT_TRUE(cleared_inside);
    EXPECT_EQ(depth, 0);
}

// An operating system looks for optional hardware by reading its address with
// a bus-error handler in place (tests/programs/io_probe.s).
TEST(IoProbeProgram, OnlyTheRegistersOfThisModelAnswerWithoutABusError) {
    SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER);
    TempDir start;
    set_startup_dir(start.path.c_str());
    start_machine_with_rom(load_program("io_probe"));
    run_frames(2);
    // The program stores this word once its probes are done, so an unfinished run is not mistaken
    // for probes that did not fault.
    ASSERT_EQ(ram_word(0x6FE), 0xCAFE) << "the program did not finish its probes";
    struct Probe {
        uint32_t address;
        bool faults;
    };
    // Record k in memory belongs to entry k here, so the order has to match the program's own
    // list. The 17 records of 8 bytes end at 0x687, well below the marker word.
    const Probe probes[] = {
        {0xFFFE00, true},  {0xFF8E00, true},  {0xFF9200, true},  {0xFF8282, true},  {0xFF82FE, true},
        {0xFFFA81, true},  {0xFFFAFF, true},  {0xFFFC21, true},  {0xFFFCFE, true},  {0xFF8001, false},
        {0xFF8240, false}, {0xFF8260, false}, {0xFF8800, false}, {0xFFFA01, false}, {0xFFFA2F, false},
        {0xFFFC00, false}, {0xFFFC06, false},
    };
    for (size_t k = 0; k < std::size(probes); ++k) {
        // Each record holds four words: bytes of frame pushed, handler runs, and the fault address
        // as high and low word. Record 3 starts at 0x618. A probe that is answered leaves all four
        // at zero.
        const uint32_t at = 0x600 + 8 * static_cast<uint32_t>(k);
        const Probe& p = probes[k];
        // One bus error: one 14-byte frame, one run of the handler, the probed address.
        EXPECT_EQ(ram_word(at), p.faults ? 14u : 0u) << std::hex << p.address;
        EXPECT_EQ(ram_word(at + 2), p.faults ? 1u : 0u) << std::hex << p.address;
        const uint32_t address = static_cast<uint32_t>(ram_word(at + 4)) << 16 | ram_word(at + 6);
        EXPECT_EQ(address, p.faults ? p.address : 0u) << std::hex << p.address;
    }
}
