/*
 * Tests saving the emulated machine to a slot file or to the memory card file, and loading it
 * back. One table ties each stretch of the file's fixed block to the live memory behind it;
 * filling the machine, taking snapshots, comparing and putting fields back all walk that table by
 * index. Most tests write a file from one seeded state, move the machine to a second seeded state,
 * edit or cut the file, load it, and compare snapshots. A load that succeeds must bring back the
 * first state and set display_changed, while a refused one must leave the second state untouched.
 * The fixture points the startup folder, where the card lives, at a temporary folder and restores
 * the fields afterwards.
 */
#include <gtest/gtest.h>
#include <SDL.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/blitter.h"
#include "core/cpu.h"
#include "core/emulation.h"
#include "core/fileio.h"
#include "core/floppy.h"
#include "core/ikbd.h"
#include "core/io.h"
#include "core/memory.h"
#include "core/paths.h"
#include "core/rom.h"
#include "core/savestate.h"
#include "sdl_hooks.h"
#include "support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A stretch of the slot file and the memory its bytes come from (the host is
// little-endian, so a field's memory holds its file bytes).
struct Span {
    const char* name;
    size_t offset;
    void* memory;
    size_t size;
};

// Every field of the fixed block, at the offsets of the file format.
std::vector<Span> fixed_spans() {
    // Some rows cover several neighbouring members in one stretch, such as the 20 bytes from
    // cpu.prefetch, so they hold only while those members stay adjacent and in this order. Padding
    // has no row: offset 71 and offsets 10630 to 10631 are left out. The last row ends at 10696 +
    // 32 = 10728, where the length of the compressed RAM begins. The spare rows count from the
    // start of the timer block at 159, so spare 71 is at 159 + 71 = 230.
    BlitterState& b = blitter;
    return {
        {"cpu d0-a7", 0, cpu.regs, 64},
        {"cpu z n v c x t s", 64, &cpu.z, 7},
        {"cpu prefetch pc usp ssp attention", 72, &cpu.prefetch, 20},
        {"dfc", 92, &dfc, 4},
        {"sfc", 96, &sfc, 4},
        {"vbr", 100, &vbr, 4},
        {"cpu_unused_word", 104, &cpu_unused_word, 2},
        {"int_mask", 106, &int_mask, 4},
        {"cpu_unused_long", 110, &cpu_unused_long, 4},
        {"run_state", 114, &run_state, 1},
        {"cpu_model", 115, &cpu_model, 4},
        {"fdc_data", 119, &fdc_data, 1},
        {"fdc_track", 120, &fdc_track, 1},
        {"fdc_sector", 121, &fdc_sector, 1},
        {"fdc_status", 122, &fdc_status, 1},
        {"fdc_command", 123, &fdc_command, 1},
        {"fdc_force_interrupt", 124, &fdc_force_interrupt, 1},
        {"fdc_step_direction", 125, &fdc_step_direction, 1},
        {"drive_empty", 126, drive_empty, 2},
        {"disk_changed", 128, disk_changed, 2},
        {"disk_position", 130, disk_position, 8},
        {"mmu_config", 138, &mmu_config, 1},
        {"mfp registers", 139, &mfp, 20},
        {"mfp_timer_data", 159, mfp_timer_data, 16},
        {"mfp_timer_count", 175, mfp_timer_count, 16},
        {"mfp_timer_step", 191, mfp_timer_step, 16},
        {"timer block spare 71", 230, &timer_block_spare[0], 1},
        {"timer block spare 119", 278, &timer_block_spare[1], 1},
        {"timer block spare 125-127", 284, &timer_block_spare[2], 3},
        {"acia_control", 287, &acia_control, 1},
        {"acia_status", 288, &acia_status, 1},
        {"acia_data", 289, &acia_data, 1},
        {"midi_control", 290, &midi_control, 1},
        {"midi_status", 291, &midi_status, 1},
        {"midi_data", 292, &midi_data, 1},
        {"video_counter", 293, &video_counter, 4},
        {"video_base_high", 297, &video_base_high, 1},
        {"video_base_mid", 298, &video_base_mid, 1},
        {"sync_mode", 299, &sync_mode, 1},
        {"shift_mode", 300, &shift_mode, 1},
        {"palette", 301, palette, 32},
        {"display_changed", 333, &display_changed, 4},
        {"hdc_register", 337, &hdc_register, 2},
        {"dma_sector_count", 339, &dma_sector_count, 2},
        {"dma_status", 341, &dma_status, 2},
        {"dma_mode", 343, &dma_mode, 2},
        {"dma_address_high", 345, &dma_address_high, 1},
        {"dma_address_mid", 346, &dma_address_mid, 1},
        {"dma_address_low", 347, &dma_address_low, 1},
        {"mfp_step_table", 348, mfp_step_table, 64},
        {"psg_regs", 412, psg_regs, 104},
        {"state_reserved", 516, state_reserved, 10000},
        {"monitor_type", 10516, &monitor_type, 4},
        {"halftone", 10520, b.halftone, 32},
        {"src_x_inc", 10552, &b.src_x_inc, 2},
        {"src_y_inc", 10554, &b.src_y_inc, 2},
        {"src_addr", 10556, &b.src_addr, 4},
        {"endmask1", 10560, &b.endmask1, 2},
        {"endmask2", 10562, &b.endmask2, 2},
        {"endmask3", 10564, &b.endmask3, 2},
        {"dst_x_inc", 10566, &b.dst_x_inc, 2},
        {"dst_y_inc", 10568, &b.dst_y_inc, 2},
        {"dst_addr", 10570, &b.dst_addr, 4},
        {"x_count", 10574, &b.x_count, 2},
        {"y_count", 10576, &b.y_count, 2},
        {"hop", 10578, &b.hop, 1},
        {"op", 10579, &b.op, 1},
        {"line", 10580, &b.line, 1},
        {"skew", 10581, &b.skew, 1},
        {"ikbd_joystick_hold", 10582, &ikbd_joystick_hold, 4},
        {"ikbd_joystick_mode_set", 10586, &ikbd_joystick_mode_set, 4},
        {"ikbd_command", 10590, ikbd_command, 10},
        {"ikbd_queue", 10600, ikbd_queue, 20},
        {"ikbd_command_pos", 10620, &ikbd_command_pos, 4},
        {"ikbd_queue_len", 10624, &ikbd_queue_len, 4},
        {"ikbd_mouse buttons", 10628, &ikbd_mouse.buttons, 2},
        {"ikbd_mouse fields", 10632, &ikbd_mouse.scale_x, 64},
        {"ikbd_joysticks first 32 bytes", 10696, &ikbd_joysticks, 32},
    };
}

// The second copies inside the timer block.
std::vector<Span> timer_block_copies() {
    // These fields are stored twice, for example mmu_config at 138 and again at 283. With the
    // reversed MFP registers at 207 to 226 and the spare bytes they fill the file from 207 to 286
    // without a gap. They are kept out of fixed_spans because filling or restoring a field twice
    // would gain nothing.
    return {
        {"dma_address_low", 227, &dma_address_low, 1},   {"dma_address_mid", 228, &dma_address_mid, 1},
        {"dma_address_high", 229, &dma_address_high, 1}, {"dma_mode", 231, &dma_mode, 2},
        {"dma_status", 233, &dma_status, 2},             {"dma_sector_count", 235, &dma_sector_count, 2},
        {"hdc_register", 237, &hdc_register, 2},         {"display_changed", 239, &display_changed, 4},
        {"palette", 243, palette, 32},                   {"shift_mode", 275, &shift_mode, 1},
        {"video_base_mid", 276, &video_base_mid, 1},     {"video_base_high", 277, &video_base_high, 1},
        {"video_counter", 279, &video_counter, 4},       {"mmu_config", 283, &mmu_config, 1},
    };
}

// A successful load sets this field to 1 whatever the file holds, so comparisons with a saved
// state skip it and check it separately.
bool is_display_changed(const Span& s) { return s.memory == &display_changed; }

// Finds a field by the address its row starts at, so a pointer into the middle of a row is not
// found. The result is then the number of rows, which is past the end of Machine::fields, so
// callers must pass the start of a row.
size_t field_index(const void* memory) {
    const std::vector<Span> spans = fixed_spans();
    for (size_t i = 0; i < spans.size(); ++i)
        if (spans[i].memory == memory) return i;
    return spans.size();
}

// Copies the field's live memory, so the result keeps its value when the machine changes later.
Bytes span_bytes(const Span& s) {
    const auto* p = static_cast<const uint8_t*>(s.memory);
    return Bytes(p, p + s.size);
}

// Does no bounds check: the file must reach at least s.offset + s.size. The round trip asserts the
// file's size before calling this.
Bytes file_bytes(const Bytes& file, const Span& s) {
    return Bytes(file.begin() + static_cast<long>(s.offset), file.begin() + static_cast<long>(s.offset + s.size));
}

// Every field's bytes, then all of RAM with its spill bytes.
struct Machine {
    // Entry i belongs to row i of fixed_spans(), which is why every comparison walks both with one
    // index.
    std::vector<Bytes> fields;
    Bytes ram;
};
Machine machine_now() {
    Machine m;
    for (const Span& s : fixed_spans()) m.fields.push_back(span_bytes(s));
    // The spill bytes are included so that a test can tell whether a load wrote past the RAM that
    // belongs to the state.
    m.ram.assign(ram_buffer, ram_buffer + RAM_SIZE + RAM_SPILL);
    return m;
}

uint32_t le32(const Bytes& file, size_t offset) {
    // Each byte is widened to 32 bits before its shift, so a top byte of 0x80 or more does not
    // land in the sign bit of an int. The bytes 12 3A 01 00 give 0x13A12. The caller makes sure
    // that four bytes exist at the offset.
    return uint32_t{file[offset]} | uint32_t{file[offset + 1]} << 8 | uint32_t{file[offset + 2]} << 16 |
           uint32_t{file[offset + 3]} << 24;
}
void set_le32(Bytes& file, size_t offset, uint32_t v) {
    for (int i = 0; i < 4; ++i) file[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// A state in which every byte of every field depends on the seed, with the
// values the loader checks inside the machine's ranges.
void set_state(unsigned seed) {
    // k runs on across all the fields, so neighbouring fields get different patterns. With seed 1
    // the first bytes are 104 and 111, with seed 2 they are 205 and 212. Any byte differs by 101
    // between those two seeds, and the assignments below then replace the fields that have limits.
    unsigned k = 0;
    for (const Span& s : fixed_spans()) {
        auto* p = static_cast<uint8_t*>(s.memory);
        for (size_t i = 0; i < s.size; ++i) p[i] = static_cast<uint8_t>(seed * 101 + (k++) * 7 + 3);
    }
    // Flags can hold just 0 or 1, so they alternate: seed 1 gives z = 1 and n = 0, seed 2 the
    // reverse. Two seeds must differ in parity for every flag to change.
    const uint8_t odd = seed & 1, even = odd ^ 1;
    cpu.z = odd, cpu.n = even, cpu.v = odd, cpu.c = even, cpu.x = odd, cpu.t = even, cpu.s = odd;
    // The padding byte is made nonzero on purpose: the round trip expects 0 at file offset 71,
    // which shows that the save does not copy this byte from memory.
    cpu.pad = 0xAA;
    cpu.attention = odd;
    int_mask = static_cast<int>(seed % 8);
    run_state = odd ? RUN_STATE_STOPPED : RUN_STATE_FAULTING;
    fdc_step_direction = odd ? 0xFF : 1;
    drive_empty[0] = odd, drive_empty[1] = even;
    disk_changed[0] = even, disk_changed[1] = odd;
    disk_position[0] = static_cast<int32_t>(1000 * seed);
    // The second drive is set from the far end of the image, so seed 1 gives one byte before the
    // end. This stays in range for small seeds such as the 1 and 2 used here.
    disk_position[1] = DISK_IMAGE_SIZE - static_cast<int32_t>(seed);
    // The steps rotate with the seed so that each timer's step changes: timer 0 gets 0x648 for
    // seed 1 and 1 for seed 2. 0x13A12 is the largest step a load accepts.
    constexpr int32_t steps[4] = {0x13A12, 0x648, 1, 0};
    for (unsigned t = 0; t < 4; ++t) {
        // For seed 1 the four data values are 11 to 14 shifted left by 20 and the counts are 1001
        // to 1004; for seed 2 they are 21 to 24 and 2001 to 2004.
        mfp_timer_data[t] = static_cast<int32_t>((10 * seed + t + 1) << 20);
        mfp_timer_count[t] = static_cast<int32_t>(1000 * seed + t + 1);
        mfp_timer_step[t] = steps[(t + seed) % 4];
    }
    // This must follow the fill loop, which wrote an arbitrary pattern over all of psg_regs. The
    // select word has to be 0 to 15 or the load is refused; seeds 1 and 2 give 3 and 6.
    psg_regs[PSG_SELECT_WORD] = static_cast<int32_t>((3 * seed) & 15);
    ikbd_command_pos = static_cast<int32_t>(seed % 11);
    ikbd_queue_len = static_cast<int32_t>(5 * seed % 20);
}

// Runs of the seed with a changing byte every 997: distinct, and quick to compress.
void set_ram(unsigned seed) {
    uint32_t x = seed * 2654435761u + 1;
    // The generator steps for every byte although its value is used once in 997, so the bytes that
    // stand out differ along the RAM and between seeds. The spill bytes are filled as well, which
    // lets the round trip see that a load leaves them alone.
    for (uint32_t i = 0; i < RAM_SIZE + RAM_SPILL; ++i) {
        x = x * 1664525u + 1013904223u;
        ram_buffer[i] = static_cast<uint8_t>(i % 997 == 0 ? x >> 24 : seed);
    }
}

constexpr int32_t DEFAULT_STEP_TABLE[16] = {0, 0x13A12, 0x7DA1, 0x4E84, 0x1920, 0x13A1, 0xC90, 0x648,
                                            1, 0, 0, 0, 0, 0, 0, 0};

// Each test starts with an empty slot folder and a startup folder of its own, and hands the shared
// chip globals back as it found them.
struct SaveState : ::testing::Test {
    TempDir start_dir;
    std::string old_start_dir;
    Machine at_start;  // put back afterwards: the fields reach into every chip

    void SetUp() override {
        test_machine_reset();
        test_chips_reset();
        // The snapshot comes after the resets but before the three overwrites below, so TearDown
        // puts back what the resets left and not the values these tests prefer.
        at_start = machine_now();
        std::memcpy(mfp_step_table, DEFAULT_STEP_TABLE, sizeof mfp_step_table);
        std::memset(state_reserved, 0, sizeof state_reserved);
        std::memset(timer_block_spare, 0, sizeof timer_block_spare);
        // The old path is copied into a string before set_startup_dir replaces it, so that
        // TearDown still has it.
        old_start_dir = startup_dir();
        set_startup_dir(start_dir.path.c_str());
        empty_slot_dir();
    }
    void TearDown() override {
        empty_slot_dir();
        set_startup_dir(old_start_dir.c_str());
        // Each field goes back from the snapshot entry with the same index. This covers the rows
        // of the table; RAM stays as the test left it.
        const std::vector<Span> spans = fixed_spans();
        for (size_t i = 0; i < spans.size(); ++i)
            std::memcpy(spans[i].memory, at_start.fields[i].data(), spans[i].size);
    }
    static std::string slot_file(int slot) {
        char path[PATH_CAPACITY];
        // EXPECT is used since the ASSERT macros of GoogleTest return without a value and so do
        // not compile in a function that returns one.
        EXPECT_TRUE(state_slot_path(slot, path));
        return path;
    }
    std::string card_file() const { return start_dir.file("quillmoor.sav"); }

    // A saved state of set_state(1) and set_ram(1), then the machine in set_state(2), set_ram(2).
    Bytes saved_then_changed(int slot, Machine* saved = nullptr) {
        // The order matters: the snapshot is taken before the save and the second state is set
        // after it, so the file and the snapshot both describe seed 1 while the live machine holds
        // seed 2. A load that does nothing therefore cannot pass as a good one. The returned bytes
        // are what the callers cut or edit.
        set_state(1);
        set_ram(1);
        if (saved) *saved = machine_now();
        EXPECT_EQ(save_state(slot), 0);
        set_state(2);
        set_ram(2);
        return read_file(slot_file(slot));
    }
};

// Expects the machine to hold the saved fields and the saved part of RAM. The spill bytes are not
// compared, as a load does not restore them.
void expect_loaded(const Machine& saved) {
    const Machine now = machine_now();
    const std::vector<Span> spans = fixed_spans();
    for (size_t i = 0; i < spans.size(); ++i) {
        if (is_display_changed(spans[i])) continue;
        EXPECT_EQ(now.fields[i], saved.fields[i]) << spans[i].name;
    }
    EXPECT_EQ(display_changed, 1);
    EXPECT_TRUE(std::equal(now.ram.begin(), now.ram.begin() + STATE_RAM_BYTES, saved.ram.begin()));
}

// Stricter than expect_loaded: display_changed and the spill bytes count too, so a refused load
// may not even ask for a redraw of the display.
void expect_unchanged(const Machine& before) {
    const Machine now = machine_now();
    const std::vector<Span> spans = fixed_spans();
    for (size_t i = 0; i < spans.size(); ++i) EXPECT_EQ(now.fields[i], before.fields[i]) << spans[i].name;
    EXPECT_TRUE(now.ram == before.ram) << "RAM changed";
}

// ---- the slot file ----

TEST_F(SaveState, RoundTripKeepsTheFileLayoutAndRestoresEveryField) {
    set_state(1);
    set_ram(1);
    const Machine saved = machine_now();
    ASSERT_EQ(save_state(0), 0);
    const Bytes file = read_file(slot_file(0));
    // The checks below index straight into the file, so a short file has to end the test here.
    ASSERT_GE(file.size(), STATE_HEADER_SIZE);

    for (const Span& s : fixed_spans()) EXPECT_EQ(file_bytes(file, s), span_bytes(s)) << s.name;
    for (const Span& s : timer_block_copies()) EXPECT_EQ(file_bytes(file, s), span_bytes(s)) << "copy of " << s.name;
    // These 20 bytes are the MFP registers in opposite order: file[207] is the last register and
    // file[226] the first.
    const auto* chip_order = reinterpret_cast<const uint8_t*>(&mfp);
    for (size_t i = 0; i < 20; ++i) EXPECT_EQ(file[207 + i], chip_order[19 - i]) << "reversed MFP register " << i;
    EXPECT_EQ(file[71], 0) << "CpuState padding";
    EXPECT_EQ(file[10630], 0) << "mouse padding";
    EXPECT_EQ(file[10631], 0) << "mouse padding";
    // The table checks the 20 bytes from offset 72 as one block. Reading the program counter at 76
    // also pins down which member sits four bytes into that block.
    EXPECT_EQ(le32(file, 76), cpu.pc);
    EXPECT_EQ(le32(file, 106), static_cast<uint32_t>(int_mask));
    EXPECT_EQ(le32(file, 412 + 4 * PSG_SELECT_WORD), static_cast<uint32_t>(psg_select));
    EXPECT_EQ(le32(file, 10624), static_cast<uint32_t>(ikbd_queue_len));

    const uint32_t length = le32(file, 10728);
    ASSERT_EQ(file.size(), STATE_HEADER_SIZE + length);
    Bytes ram(STATE_RAM_BYTES);
    // uncompress takes the room available in this variable and returns the length it produced.
    // Room for exactly the saved RAM makes a longer stream fail, and the check on the returned
    // length catches a shorter one.
    uLongf ram_length = STATE_RAM_BYTES;
    ASSERT_EQ(uncompress(ram.data(), &ram_length, &file[STATE_HEADER_SIZE], length), Z_OK);
    ASSERT_EQ(ram_length, STATE_RAM_BYTES);
    EXPECT_TRUE(std::equal(ram.begin(), ram.end(), saved.ram.begin()));

    set_state(2);
    set_ram(2);
    // The round trip proves something only for fields that differ before the load, so the test
    // stops if the second seed happens to leave any field at its saved value. The snapshot also
    // serves to check the spill bytes afterwards.
    const Machine scrambled = machine_now();
    for (size_t i = 0; i < saved.fields.size(); ++i)
        ASSERT_NE(scrambled.fields[i], saved.fields[i]) << fixed_spans()[i].name << " not scrambled";
    ASSERT_EQ(load_state(0), 0);
    expect_loaded(saved);
    EXPECT_TRUE(std::equal(ram_buffer + STATE_RAM_BYTES, ram_buffer + RAM_SIZE + RAM_SPILL,
                           scrambled.ram.begin() + STATE_RAM_BYTES))
        << "spill bytes past the saved long are not part of the state";
}

TEST_F(SaveState, SavingOverASlotReplacesIt) {
    // The old file is larger than any new one can be here. If the save wrote over its start
    // without dropping the rest, the size would no longer equal the header plus the stored length.
    write_file(slot_file(2), Bytes(2 * STATE_COMPRESSED_LIMIT, 0x5A));
    set_ram(1);
    ASSERT_EQ(save_state(2), 0);
    const Bytes file = read_file(slot_file(2));
    ASSERT_GE(file.size(), STATE_HEADER_SIZE);
    EXPECT_EQ(file.size(), STATE_HEADER_SIZE + le32(file, STATE_FIXED_SIZE));
}

// A program saved while it runs, run on, loaded: it goes on from the saved point.
TEST_F(SaveState, ProgramContinuesFromTheSavedPoint) {
    SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER);
    start_machine_with_rom(load_program("state_counters"));
    run_frames(20);
    // These two checks make sure the program is really counting; with counters at zero the
    // comparisons after the load would show little.
    ASSERT_GT(cpu.d[6], 10u) << "the program did not reach its loop";
    ASSERT_GT(cpu.d[7], 0u) << "timer A did not run";

    const CpuState at_save = cpu;
    const int mask_at_save = int_mask;
    const uint32_t counters[3] = {ram_long(0x10000), ram_long(0x10004), ram_long(0x10008)};
    ASSERT_EQ(save_state(3), 0);

    run_frames(20);
    // Taken after 20 more frames as an upper mark: the run after the load lasts 5 frames and must
    // stay below it.
    const uint32_t passes_later = cpu.d[5];
    ASSERT_GT(passes_later, at_save.d[5]);
    ASSERT_NE(ram_long(0x10004), counters[1]);

    ASSERT_EQ(load_state(3), 0);
    for (int r = 0; r < 16; ++r) EXPECT_EQ(cpu.regs[r], at_save.regs[r]) << "register " << r;
    EXPECT_EQ(cpu.pc, at_save.pc);
    // The expected status register is rebuilt from the separate flags: T is bit 15, S bit 13, the
    // interrupt mask bits 8 to 10, and X N Z V C bits 4 to 0. With S set, mask 3 and Z set this
    // gives 0x2000 + 0x300 + 4 = 0x2304.
    EXPECT_EQ(cpu_get_sr(), (at_save.t * 0x8000 + at_save.s * 0x2000 + mask_at_save * 0x100) |
                                (at_save.x << 4 | at_save.n << 3 | at_save.z << 2 | at_save.v << 1 | at_save.c));
    EXPECT_EQ(ram_long(0x10000), counters[0]);
    EXPECT_EQ(ram_long(0x10004), counters[1]);
    EXPECT_EQ(ram_long(0x10008), counters[2]);

    run_frames(5);
    EXPECT_GT(cpu.d[5], at_save.d[5]);
    EXPECT_LT(cpu.d[5], passes_later) << "it ran on from the loaded point, not the later one";
    const uint32_t stored = ram_long(0x10000);
    // The frame may end between the program's increment of d5 and its store to memory, so the
    // stored count may be one behind.
    EXPECT_TRUE(stored == cpu.d[5] || stored + 1 == cpu.d[5]);
    // d6 goes up once per frame, so five frames add exactly 5. A lost or doubled frame interrupt
    // after the load would show here.
    EXPECT_EQ(cpu.d[6], at_save.d[6] + 5);
    EXPECT_EQ(ram_long(0x10004), cpu.d[6]);
    EXPECT_GT(cpu.d[7], at_save.d[7]);
}

// The audio thread reads the sound-chip registers: they change inside one hold of the lock.
TEST_F(SaveState, SoundChipRegistersLoadUnderTheAudioLock) {
    Machine saved;
    saved_then_changed(1, &saved);
    // present is read from the live machine, which holds seed 2 at this point, while loaded comes
    // from the snapshot of seed 1.
    const Bytes loaded = saved.fields[field_index(psg_regs)], present = span_bytes(fixed_spans()[field_index(psg_regs)]);
    const auto psg_now = [] { return Bytes(reinterpret_cast<uint8_t*>(psg_regs), reinterpret_cast<uint8_t*>(psg_regs + 26)); };
    // Counts nested locks, so that only the outermost lock and unlock are judged.
    int depth = 0;
    bool old_when_locked = false, new_when_unlocked = false;
    // The registers must still be old at an outermost lock and already new at a later outermost
    // unlock. A change made before the lock leaves old_when_locked false, and one made after the
    // last unlock leaves new_when_unlocked false. The order of the conditions matters: depth
    // changes once per call, and only in the branch for that direction.
    audio_lock_hook = [&](bool locking) {
        if (locking && depth++ == 0 && psg_now() == present) old_when_locked = true;
        if (!locking && --depth == 0 && old_when_locked && psg_now() == loaded) new_when_unlocked = true;
    };
    const int result = load_state(1);
    // The hook refers to local variables, so it is cleared before the ASSERT, which may leave the
    // function.
    audio_lock_hook = nullptr;
    ASSERT_EQ(result, 0);
    EXPECT_TRUE(old_when_locked && new_when_unlocked);
}

// ---- what a load takes and what it refuses ----

// Files that end before the RAM length: the whole fields they hold are applied, RAM stays.
TEST_F(SaveState, ShortFilesApplyTheWholeFieldsTheyHold) {
    Machine saved;
    const Bytes full = saved_then_changed(1, &saved);
    // The lengths fall on and between field borders. 50 ends inside the registers, so none of the
    // sixteen is applied; 92 ends exactly after the cpu block; 94 cuts dfc, which needs 96; 3000
    // ends inside state_reserved. STATE_FIXED_SIZE holds every field, and two bytes more cut the
    // RAM length in half.
    for (size_t length : {size_t{0}, size_t{50}, size_t{92}, size_t{94}, size_t{3000}, size_t{STATE_FIXED_SIZE},
                          size_t{STATE_FIXED_SIZE + 2}}) {
        SCOPED_TRACE(length);
        // The state is set again for each length because the load before it has already changed
        // the machine.
        set_state(2);
        set_ram(2);
        const Machine before = machine_now();
        write_file(slot_file(1), Bytes(full.begin(), full.begin() + static_cast<long>(length)));
        ASSERT_EQ(load_state(1), 0);
        const Machine now = machine_now();
        const std::vector<Span> spans = fixed_spans();
        for (size_t i = 0; i < spans.size(); ++i) {
            if (is_display_changed(spans[i])) continue;
            // A field counts as held when its last byte is in the file: at length 94 the cpu block
            // ends at 72 + 20 = 92 and is applied, while dfc ends at 96 and keeps its value.
            const bool held = spans[i].offset + spans[i].size <= length;
            EXPECT_EQ(now.fields[i], held ? saved.fields[i] : before.fields[i]) << spans[i].name;
        }
        EXPECT_EQ(display_changed, 1);
        EXPECT_TRUE(now.ram == before.ram) << "RAM changed";
    }
}

struct Hostile {
    // The name is shown by SCOPED_TRACE when a case fails; change edits a copy of a good slot file
    // in place.
    const char* name;
    std::function<void(Bytes&)> change;
};

std::function<void(Bytes&)> byte_at(size_t offset, uint8_t value) {
    // Captures by value, since the returned function runs after the parameters are gone.
    return [=](Bytes& f) { f[offset] = value; };
}
// Writes four bytes, low byte first. The 64-bit parameter takes both -1 and 0xFFFFFFFF, and both
// end up as four bytes of 0xFF.
std::function<void(Bytes&)> long_at(size_t offset, int64_t value) {
    return [=](Bytes& f) { set_le32(f, offset, static_cast<uint32_t>(value)); };
}
// Replaces the compressed RAM by length bytes of data.
void put_stream(Bytes& f, const Bytes& stream, uint32_t length) {
    // Cuts the file back to its header before adding the new stream. The length is passed
    // separately from the stream, so the caller has to keep the two in agreement.
    f.resize(STATE_HEADER_SIZE);
    set_le32(f, STATE_FIXED_SIZE, length);
    f.insert(f.end(), stream.begin(), stream.end());
}
Bytes compressed(const Bytes& data) {
    // compressBound gives the worst case for this size; compress2 then reports the length it used,
    // and the buffer is trimmed to it.
    uLongf length = compressBound(data.size());
    Bytes out(length);
    compress2(out.data(), &length, data.data(), data.size(), 9);
    out.resize(length);
    return out;
}

const std::vector<Hostile>& hostile_files() {
    // Built once, on the first call. Timer entries are four bytes apart, so data for A, B and D is
    // at 159, 163 and 171, and the count for C is at 175 + 8 = 183. The case cut to 120 bytes
    // still holds run_state at 114, which shows that the value checks apply to short files too.
    static const std::vector<Hostile> cases = {
        {"L above the scratch buffer",
         [](Bytes& f) { put_stream(f, Bytes(STATE_COMPRESSED_LIMIT + 1, 0), STATE_COMPRESSED_LIMIT + 1); }},
        {"L past the end of the file", [](Bytes& f) { set_le32(f, STATE_FIXED_SIZE, le32(f, STATE_FIXED_SIZE) + 1); }},
        {"L of all ones", long_at(STATE_FIXED_SIZE, 0xFFFFFFFF)},
        {"L of 0", [](Bytes& f) { put_stream(f, {}, 0); }},
        {"corrupt stream", [](Bytes& f) { f[STATE_HEADER_SIZE + (f.size() - STATE_HEADER_SIZE) / 2] ^= 0x55; }},
        {"stream cut short",
         [](Bytes& f) {
             // The file and its stored length shrink by the same 8 bytes, so they still agree and
             // the fault is found in the stream itself, which never reaches its end.
             const uint32_t length = le32(f, STATE_FIXED_SIZE) - 8;
             f.resize(STATE_HEADER_SIZE + length);
             set_le32(f, STATE_FIXED_SIZE, length);
         }},
        {"stream longer than the saved RAM",
         [](Bytes& f) {
             // A valid stream that unpacks to one byte more than the saved RAM, so it is the
             // unpacked size that has to be refused.
             const Bytes stream = compressed(Bytes(STATE_RAM_BYTES + 1, 7));
             put_stream(f, stream, static_cast<uint32_t>(stream.size()));
         }},
        {"short file with a bad run_state", [](Bytes& f) { f.resize(120), f[114] = 7; }},
        {"run_state 1", byte_at(114, 1)},
        {"run_state 0xFC", byte_at(114, 0xFC)},
        {"z 2", byte_at(64, 2)},
        {"n 2", byte_at(65, 2)},
        {"v 2", byte_at(66, 2)},
        {"c 0xFF", byte_at(67, 0xFF)},
        {"x 2", byte_at(68, 2)},
        {"t 2", byte_at(69, 2)},
        {"s 2", byte_at(70, 2)},
        {"attention 2", long_at(88, 2)},
        {"int_mask 8", long_at(106, 8)},
        {"int_mask -1", long_at(106, -1)},
        {"psg_select 16", long_at(412 + 4 * PSG_SELECT_WORD, 16)},
        {"psg_select -1", long_at(412 + 4 * PSG_SELECT_WORD, -1)},
        {"ikbd_command_pos 11", long_at(10620, 11)},
        {"ikbd_command_pos -1", long_at(10620, -1)},
        {"ikbd_queue_len 20", long_at(10624, 20)},
        {"ikbd_queue_len -1", long_at(10624, -1)},
        {"timer A data 0", long_at(159, 0)},
        {"timer A data -1", long_at(159, -1)},
        {"timer B data above 256 ticks", long_at(163, TIMER_DATA_256 + 1)},
        {"timer D data below one tick", long_at(171, TIMER_TICK - 1)},
        {"timer A count 0", long_at(175, 0)},
        {"timer C count above 256 ticks", long_at(183, TIMER_DATA_256 + 1)},
        {"timer D count -5", long_at(187, -5)},
        {"timer A step -1", long_at(191, -1)},
        {"timer C step above the largest", long_at(199, 0x13A13)},
        {"drive A empty flag 2", byte_at(126, 2)},
        {"drive B empty flag 2", byte_at(127, 2)},
        {"drive A changed flag 2", byte_at(128, 2)},
        {"drive B changed flag 0xFF", byte_at(129, 0xFF)},
        {"drive A position -1", long_at(130, -1)},
        {"drive B position past the image", long_at(134, DISK_IMAGE_SIZE + 1)},
        {"step direction 0", byte_at(125, 0)},
        {"step direction 2", byte_at(125, 2)},
    };
    return cases;
}

TEST_F(SaveState, HostileSlotFilesAreRefusedAndChangeNothing) {
    const Bytes good = saved_then_changed(1);
    for (const Hostile& h : hostile_files()) {
        SCOPED_TRACE(h.name);
        Bytes bad = good;
        h.change(bad);
        write_file(slot_file(1), bad);
        set_state(2);
        set_ram(2);
        // A successful load sets this to 1, so starting from 0 makes it visible if a refused load
        // sets it as well.
        display_changed = 0;
        const Machine before = machine_now();
        EXPECT_EQ(load_state(1), -1);
        expect_unchanged(before);
    }
}

TEST_F(SaveState, HostileCardIsRefusedAndChangesNothing) {
    Bytes bad = saved_then_changed(1);
    // byte_at returns the edit as a function, which is applied to the file at once.
    byte_at(114, 1)(bad);  // run_state 1
    write_file(card_file(), bad);
    const Machine before = machine_now();
    EXPECT_EQ(load_state_from_card(0), -1);
    expect_unchanged(before);
}

// The largest values the machine can hold still load.
TEST_F(SaveState, BoundaryValuesLoad) {
    const Bytes good = saved_then_changed(1);
    // Counterparts of the refused cases: the last accepted value on each side of a limit. A queue
    // length of 19 loads and 20 does not; drive B may stand at DISK_IMAGE_SIZE but not one byte
    // further.
    const std::vector<Hostile> edges = {
        {"ikbd_command_pos 10", long_at(10620, IKBD_COMMAND_SIZE)},
        {"ikbd_queue_len 19", long_at(10624, IKBD_QUEUE_LIMIT)},
        {"int_mask 7", long_at(106, 7)},
        {"psg_select 15", long_at(412 + 4 * PSG_SELECT_WORD, 15)},
        {"drive B at the image end", long_at(134, DISK_IMAGE_SIZE)},
        {"timer A data 256 ticks", long_at(159, TIMER_DATA_256)},
        {"timer B data one tick", long_at(163, TIMER_TICK)},
        {"timer A count 1", long_at(175, 1)},
        {"timer B count 256 ticks", long_at(179, TIMER_DATA_256)},
        {"timer D step prescaler 4", long_at(203, 0x13A12)},
        {"run_state double fault", byte_at(114, RUN_STATE_DOUBLE_FAULT)},
    };
    for (const Hostile& e : edges) {
        SCOPED_TRACE(e.name);
        Bytes file = good;
        e.change(file);
        write_file(slot_file(1), file);
        EXPECT_EQ(load_state(1), 0);
    }
}

// ---- the memory card ----

TEST_F(SaveState, CardIsTheSlotPaddedToWholeBlocksAndLoadsBack) {
    // If the save left any of this behind, the size check and the check for zero padding would
    // fail.
    write_file(card_file(), Bytes(3 * STATE_COMPRESSED_LIMIT, 0xEE));  // an older, larger card
    set_state(1);
    set_ram(1);
    const Machine saved = machine_now();
    ASSERT_EQ(save_state_to_card(1), 0);
    const Bytes slot = read_file(slot_file(1));
    const Bytes card = read_file(card_file());
    ASSERT_FALSE(slot.empty());
    // Rounds up to whole blocks of 512: 512 stays 512, and 513 becomes 1024.
    EXPECT_EQ(card.size(), (slot.size() + 511) / 512 * 512);
    EXPECT_TRUE(std::equal(slot.begin(), slot.end(), card.begin()));
    EXPECT_TRUE(std::all_of(card.begin() + static_cast<long>(slot.size()), card.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(file_size_blocks(card_file().c_str()), card.size() / 512);

    set_state(2);
    set_ram(2);
    ASSERT_EQ(load_state_from_card(2), 0);
    // The slot receives the card with its padding, so this load also shows that bytes after the
    // compressed RAM do not make a file invalid.
    EXPECT_EQ(read_file(slot_file(2)), card);
    expect_loaded(saved);
}

TEST_F(SaveState, A3000ByteCardGivesA3072ByteSlot) {
    Machine saved;
    const Bytes full = saved_then_changed(0, &saved);
    write_file(card_file(), Bytes(full.begin(), full.begin() + 3000));
    const Machine before = machine_now();
    ASSERT_EQ(load_state_from_card(1), 0);
    const Bytes slot = read_file(slot_file(1));
    // 3000 bytes round up to 6 blocks of 512, which is 3072. The 72 added bytes still lie inside
    // state_reserved, which runs from 516 to 10515, so that field stays incomplete and is not
    // applied, while psg_regs ends at 516 and is.
    ASSERT_EQ(slot.size(), 3072u);
    EXPECT_TRUE(std::equal(slot.begin(), slot.begin() + 3000, full.begin()));
    EXPECT_EQ(cpu.pc, le32(full, 76));
    EXPECT_EQ(std::memcmp(psg_regs, &full[412], sizeof psg_regs), 0);
    const Machine now = machine_now();
    EXPECT_TRUE(now.ram == before.ram);
    EXPECT_EQ(now.fields[field_index(state_reserved)], before.fields[field_index(state_reserved)])
        << "state_reserved reaches past the card's end and stays";
}

TEST_F(SaveState, EmptyCardGivesAnEmptySlotAndChangesOnlyDisplayChanged) {
    write_file(card_file(), {});
    set_state(2);
    set_ram(2);
    display_changed = 0;
    Machine before = machine_now();
    ASSERT_EQ(load_state_from_card(3), 0);
    EXPECT_TRUE(is_regular_file(slot_file(3).c_str()));
    EXPECT_TRUE(read_file(slot_file(3)).empty());
    EXPECT_EQ(display_changed, 1);
    // Put back to the value in the snapshot once it has been checked, so that the comparison below
    // covers everything else.
    display_changed = 0;
    expect_unchanged(before);
}

TEST_F(SaveState, FileSizeBlocksCountsPartialBlocksWhole) {
    // Pairs of a size in bytes and the expected blocks. A full block adds no extra one, so 1024
    // gives 2 and 1025 gives 3.
    const std::pair<size_t, unsigned> sizes[] = {{0, 0}, {1, 1}, {512, 1}, {1024, 2}, {1025, 3}};
    for (auto [size, blocks] : sizes) {
        write_file(start_dir.file("f"), Bytes(size, 1));
        EXPECT_EQ(file_size_blocks(start_dir.file("f").c_str()), blocks) << size;
    }
    // Missing files and folders give 0 just as an empty file does, so the result does not tell
    // these cases apart.
    EXPECT_EQ(file_size_blocks(start_dir.file("missing").c_str()), 0u);
    EXPECT_EQ(file_size_blocks(start_dir.path.c_str()), 0u) << "a folder";
}

// ---- failures ----

TEST_F(SaveState, MissingFilesAndFolders) {
    // The return codes name the step that failed. Saving to the card gives -1 when the slot cannot
    // be saved and -3 when the card's folder is missing; loading from it gives -1 without a card
    // and -2 when the slot's folder is gone.
    const Machine before = machine_now();
    EXPECT_EQ(load_state(1), -1) << "no slot file";
    EXPECT_EQ(load_state_from_card(1), -1) << "no card";
    expect_unchanged(before);

    set_startup_dir(start_dir.file("gone").c_str());
    EXPECT_EQ(save_state_to_card(1), -3) << "the card's folder is missing";
    set_startup_dir(start_dir.path.c_str());

    // A card has to exist here, as its absence would give -1 before the slot's folder matters. It
    // must also survive the failed save to the card.
    write_file(card_file(), Bytes(600, 0));
    // rmdir removes only empty folders, so the state files go first.
    delete_state_files();
    ASSERT_EQ(rmdir(state_slot_dir()), 0);
    EXPECT_EQ(save_state(0), -1);
    EXPECT_EQ(load_state(0), -1);
    EXPECT_EQ(save_state_to_card(0), -1);
    EXPECT_EQ(load_state_from_card(0), -2);
    expect_unchanged(before);
    EXPECT_EQ(read_file(card_file()), Bytes(600, 0));
}

// Writes beyond limit bytes fail with EFBIG while it lasts.
struct FileSizeLimit {
    rlimit old{};
    void (*old_handler)(int);
    explicit FileSizeLimit(rlim_t limit) {
        // By default SIGXFSZ ends the process. It is ignored before the limit drops, so a write
        // that is too long returns an error which the code under test can handle.
        old_handler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        // Only the soft limit is lowered: a process without privileges could not raise the hard
        // limit again.
        small.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit() {
        // The limit goes back before the signal handler, so at no time is the low limit in force
        // with the default action.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, old_handler);
    }
};

// False for an empty folder as well as for one with any other entry; subfolders are not searched.
bool only_entry_is(const std::string& dir, const std::string& name) {
    int count = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        if (e.path().filename() != name) return false;
        ++count;
    }
    return count == 1;
}

TEST_F(SaveState, AFailedCardWriteKeepsThePreviousCard) {
    const Bytes old_card(700, 0x33);
    write_file(card_file(), old_card);
    set_state(1);
    set_ram(1);
    ASSERT_EQ(save_state(0), 0);
    const size_t slot_size = read_file(slot_file(0)).size();
    // A slot of 1000 bytes would pad to 1024 and exceed a limit of 1000. A slot that already
    // filled whole blocks would fit, and the card write would not fail.
    ASSERT_NE(slot_size % 512, 0u) << "the padding must make the card longer than the slot";
    int result;
    {
        // The limit applies to every file the process writes, so the block holds just the call
        // under test and the result is checked after it.
        FileSizeLimit limit(slot_size);  // the slot fits, the padded card does not
        result = save_state_to_card(0);
    }
    EXPECT_EQ(result, -4);
    EXPECT_EQ(read_file(card_file()), old_card);
    EXPECT_TRUE(only_entry_is(start_dir.path, "quillmoor.sav")) << "a temporary was left behind";
}

TEST_F(SaveState, AFailedSlotWriteFromTheCardChangesNothing) {
    const Bytes old_slot = saved_then_changed(2);
    // 4096 bytes are well above the limit of 1024 set below, so copying the card to the slot fails
    // partway.
    write_file(card_file(), Bytes(4096, 0));
    const Machine before = machine_now();
    int result;
    {
        FileSizeLimit limit(1024);
        result = load_state_from_card(2);
    }
    EXPECT_EQ(result, -3);
    EXPECT_EQ(read_file(slot_file(2)), old_slot);
    expect_unchanged(before);
}

// ---- the private folder ----

// The child is a fresh run of this test alone: nothing has made its slot folder yet.
TEST(SaveStateDeathTest, TheSlotFolderGoesAtExit) {
    // The threadsafe style runs the program again for the child, which passes through this
    // function from the top up to EXPECT_EXIT. The setup here therefore has to work in both
    // processes.
    test_machine_reset();
    std::optional<TempDir> made;
    std::string parent;
    // The parent process hands its folder to the child through this variable. Otherwise the child
    // would make a folder of its own, and the check at the end would look at one the child never
    // used. In the child made stays empty, so the parent alone owns the folder.
    if (const char* inherited = std::getenv("QM_SLOT_PARENT")) {
        parent = inherited;
    } else {
        made.emplace();
        parent = made->path;
        setenv("QM_SLOT_PARENT", parent.c_str(), 1);
    }
    const char* old = std::getenv("TMPDIR");
    // Copied because setenv may invalidate the pointer from getenv; later old is only tested for
    // null.
    const std::string old_tmpdir = old ? old : "";
    setenv("TMPDIR", parent.c_str(), 1);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits with 0 only if its slot folder lies under the parent folder and a save
    // succeeded, otherwise with 3. Without that, the folder could be empty at the end simply
    // because nothing was ever created in it. std::exit is used because it runs the exit handlers.
    EXPECT_EXIT(
        {
            const char* dir = state_slot_dir();
            const bool saved = dir && std::string(dir).starts_with(parent + "/") && save_state(0) == 0;
            std::exit(saved ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
    // Left set, it would make a repeat of this test in the same process take the old path and not
    // make a new folder.
    unsetenv("QM_SLOT_PARENT");
    if (old)
        setenv("TMPDIR", old_tmpdir.c_str(), 1);
    else
        unsetenv("TMPDIR");
    EXPECT_TRUE(std::filesystem::is_empty(parent)) << "the slot folder was left behind";
}

}  // namespace
