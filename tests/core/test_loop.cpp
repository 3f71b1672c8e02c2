#include <gtest/gtest.h>

#include <SDL.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/cpu.h"
#include "core/diskchange.h"
#include "core/display.h"
#include "core/emulation.h"
#include "core/floppy.h"
#include "core/ikbd.h"
#include "core/io.h"
#include "core/memory.h"
#include "core/paths.h"
#include "core/rom.h"
#include "core/sound.h"
#include "frontend/frontend.h"
#include "sdl_hooks.h"
#include "support/test_support.h"

namespace {

// A stand-in instruction set: every opcode takes handler_cycles and, unless
// handler_advances, runs again at the same address.
int handler_cycles = 4;
bool handler_advances = false;
int handlers_run = 0;
void (*handler_hook)() = nullptr;

int test_op(CpuState* c, uint32_t, uint32_t, uint32_t) {
    ++handlers_run;
    if (!handler_advances) c->pc -= 2;
    if (handler_hook) handler_hook();
    return handler_cycles;
}

std::array<OpcodeHandler, 8192> make_test_table() {
    std::array<OpcodeHandler, 8192> t{};
    t.fill(test_op);
    return t;
}
const std::array<OpcodeHandler, 8192> test_table = make_test_table();

constexpr uint32_t RESET_PC = 0x1000, RESET_SSP = 0x80000;
constexpr uint32_t VBL_HANDLER = 0x3000, HBL_HANDLER = 0x2000, MFP_HANDLERS = 0x4000, ADDRESS_ERROR_HANDLER = 0x5000;

struct RenderedLine {
    int row;
    uint32_t address;
    uint8_t acia_status;
};
std::vector<RenderedLine> rendered;
void record_line(int row, uint32_t address) { rendered.push_back({row, address, acia_status}); }

void put_rom_long(uint32_t offset, uint32_t value) {
    host_store16(rom_buffer + offset, static_cast<uint16_t>(value >> 16));
    host_store16(rom_buffer + offset + 2, static_cast<uint16_t>(value));
}

struct Loop : ::testing::Test {
    TempDir start_dir;  // no keyboard picture, and change files of its own

    void SetUp() override {
        SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER);
        set_startup_dir(start_dir.path.c_str());
        test_machine_reset();
        test_chips_reset();
        rom_offset = 0;
        tos_country = 1;  // a 50 Hz country
        put_rom_long(0, RESET_SSP);
        put_rom_long(4, RESET_PC);
        rom_checksum = rom_compute_checksum(rom_buffer);
        handler_cycles = 4;
        handler_advances = false;
        handlers_run = 0;
        handler_hook = nullptr;
        rendered.clear();
        sound_option = 0;
        frameskip_option = 0;
        save_disks_option = -1;
        lower_border_frames = 0;
        frames_to_skip = 0;
        skip_backlog = 0;
        test_drives_reset();
        ikbd_queue_len = 0;
        batch_handlers = test_table.data();
        run_emulation_start();
        put_ram_long(4 * VECTOR_ADDRESS_ERROR, ADDRESS_ERROR_HANDLER);
        put_ram_long(4 * VECTOR_VBL, VBL_HANDLER);
        put_ram_long(4 * VECTOR_HBL, HBL_HANDLER);
        for (uint32_t n = 0; n < 16; ++n) put_ram_long(4 * (0x40 + n), MFP_HANDLERS + 4 * n);
        mfp.vr = 0x40;
    }
    void TearDown() override {
        batch_handlers = opcode_table.data();
        line_renderer = render_line_none;
    }
    // Runs single batches until the frame counter moves; returns the cycles they took.
    static long cycles_to_frame_end() {
        const uint32_t frames = emulation_frames;
        long cycles = 0;
        while (emulation_frames == frames) {
            run_batches(1);
            cycles += 10L * handler_cycles;
        }
        return cycles;
    }
    static void run_to_line(int line) {
        while (emulation_loop.scan_line != line) run_batches(1);
    }
};

}  // namespace

TEST_F(Loop, StartResetsTheMachine) {
    EXPECT_EQ(emulation_running, 1);
    EXPECT_EQ(cpu.pc, RESET_PC);
    EXPECT_EQ(cpu.a[7], RESET_SSP);
    EXPECT_EQ(int_mask, 7);
    EXPECT_EQ(acia_control, 0x96);
    EXPECT_EQ(mfp_timer_data[TIMER_A], 0x10000000);
    EXPECT_EQ(emulation_loop.scan_line, 0);
    EXPECT_EQ(emulation_loop.cycles_per_line, 512);
    EXPECT_EQ(current_frameskip, frameskip_option);
}

TEST_F(Loop, BatchLongerThanALineEndsOneLinePerBatch) {
    handler_cycles = 164;
    mem_write_byte(0xFFFA1F, 0);
    mem_write_byte(0xFFFA19, 1);
    const int32_t timer_before = mfp_timer_count[TIMER_A];
    const int sound_before = sound_cycles;
    run_batches(1);
    EXPECT_EQ(handlers_run, 10);
    EXPECT_EQ(emulation_loop.scan_line, 1);
    EXPECT_EQ(emulation_loop.line_cycles_left, -1128);
    EXPECT_EQ(sound_cycles - sound_before, 1640);
    EXPECT_EQ(mfp_timer_count[TIMER_A], timer_before - 1640 * 0x13A12);

    handler_cycles = 4;  // 40-cycle batches: each ends one more line until the count is positive
    int batches = 0;
    while (emulation_loop.line_cycles_left <= 0) {
        const int line = emulation_loop.scan_line;
        run_batches(1);
        ++batches;
        EXPECT_EQ(emulation_loop.scan_line, line + 1);
    }
    EXPECT_EQ(batches, 3);  // -1128 + 3 * (512 - 40) = 288
    EXPECT_EQ(emulation_loop.line_cycles_left, 288);
    run_batches(1);
    EXPECT_EQ(emulation_loop.scan_line, 4);
}

TEST_F(Loop, FrameLengthFollowsTheSyncMode) {
    handler_cycles = 4;
    cycles_to_frame_end();
    EXPECT_EQ(emulation_loop.scan_line, 0);
    EXPECT_EQ(emulation_loop.vbl_pending, 1);
    // 313 lines of 512 cycles at 50 Hz, within one batch.
    long frame = cycles_to_frame_end();
    EXPECT_GT(frame, 160256 - 40);
    EXPECT_LT(frame, 160256 + 40);
    EXPECT_EQ(video_hz, 50);

    // Line 64 comes 64 lines after the frame end, less the excess carried over.
    const long excess = 512 - emulation_loop.line_cycles_left;
    long to_line_64 = 0;
    while (emulation_loop.scan_line != 64) {
        run_batches(1);
        to_line_64 += 40;
    }
    EXPECT_GE(to_line_64, 32768 - excess);
    EXPECT_LT(to_line_64, 32768 - excess + 40);

    sync_mode = 0;  // takes effect at the next frame end, for the frame after it
    cycles_to_frame_end();
    EXPECT_EQ(video_hz, 60);
    EXPECT_EQ(frame_period_ms, 17);
    cycles_to_frame_end();  // its first line still had the 50 Hz length
    frame = cycles_to_frame_end();
    EXPECT_GT(frame, 133651 - 40);
    EXPECT_LT(frame, 133651 + 40);
}

TEST_F(Loop, FetchAtTheEndOfRamReadsTheSpillBytes) {
    static uint32_t seen;
    handler_hook = [] { seen = cpu.prefetch; };
    mem_write_long(0x0FFFFE, 0xABCD1234);
    cpu.pc = 0x0FFFFE;
    run_batches(1);
    EXPECT_EQ(seen, 0x1234ABCDu);

    // At the top of the high buffer the second word comes from its pad bytes.
    host_store16(rom_buffer + HIGH_SIZE - 2, 0x4E71);
    cpu.pc = 0xFFFFFE;
    run_batches(1);
    EXPECT_EQ(seen, 0x00004E71u);
}

TEST_F(Loop, FetchOutsideRamAndRomResetsTheCpuAndEndsTheBatch) {
    handler_advances = true;
    handler_cycles = 20;
    mem_write_byte(0xFFFA1F, 0);
    mem_write_byte(0xFFFA19, 1);
    const int32_t timer_before = mfp_timer_count[TIMER_A];
    cpu.pc = 0x0FFFFA;
    cpu.a[7] = 0x1234;
    run_batches(1);
    EXPECT_EQ(handlers_run, 3);
    EXPECT_EQ(cpu.pc, RESET_PC);
    EXPECT_EQ(cpu.a[7], RESET_SSP);
    EXPECT_EQ(emulation_loop.scan_line, 1);  // the batch's work goes on as usual
    EXPECT_EQ(emulation_loop.line_cycles_left, 512 - 60);
    EXPECT_EQ(mfp_timer_count[TIMER_A], timer_before - 60 * 0x13A12);
}

TEST_F(Loop, OddProgramCounterTakesAnAddressError) {
    cpu.pc = 0x1001;
    run_batches(1);
    EXPECT_EQ(handlers_run, 0);
    EXPECT_EQ(cpu.pc, ADDRESS_ERROR_HANDLER);
    EXPECT_EQ(ram_long(cpu.a[7] + 2), 0x1001u);
    run_batches(1);
    EXPECT_EQ(handlers_run, 10);
}

TEST_F(Loop, TurningDiskSavingOffInTheMenuKeepsTheWritesMadeBefore) {
    const std::string startup_before = startup_dir();
    TempDir dir;
    set_startup_dir(dir.path.c_str());
    write_file(dir.file("disk.st"), std::vector<uint8_t>(737280, 0x11));
    std::snprintf(drives[0].name, sizeof drives[0].name, "%s", dir.file("disk.st").c_str());
    disk_insert(0);
    const uint32_t name = disk_name_checksum[0];
    std::memset(disk_image[0] + 512 * 20, 0x22, 512);  // a write the change file has not seen yet
    disk_dirty[0] = 1;

    const int before_menu = save_disks_option;
    save_disks_option = 0;  // the menu turned saving off
    return_from_menu(MENU_RESET, before_menu);
    save_disks_option = -1;
    char path[PATH_CAPACITY];
    ASSERT_TRUE(change_file_path(0, path));
    EXPECT_EQ(disk_name_checksum[0], name);
    EXPECT_TRUE(std::filesystem::exists(path));

    disk_insert(0);  // with saving on again the write comes back
    EXPECT_EQ(disk_image[0][512 * 20], 0x22);
    drives[0].name[0] = '\0';
    set_startup_dir(startup_before.c_str());
}

TEST_F(Loop, BatchesOfZeroCycleInstructionsStillLetTimePass) {
    handler_cycles = 0;
    const uint32_t frames = emulation_frames;
    run_frames(2);
    EXPECT_EQ(emulation_frames, frames + 2);
}

TEST_F(Loop, LinesBeforeTheWindowHoldTheVideoBase) {
    video_base_high = 0x07;
    video_base_mid = 0x80;
    const uint32_t base = 0x078000;
    handler_cycles = 20;  // 200-cycle batches: a few per line
    for (int line = 1; line < 64; ++line) {
        run_to_line(line);
        EXPECT_EQ(video_counter, base) << line;
        run_batches(1);
        EXPECT_EQ(video_counter, base + 200) << line;  // the batch advances it, cycles rounded to 4
    }
    run_to_line(64);
    EXPECT_EQ(video_counter, base + 64 * 160 - 10080);
    run_to_line(100);
    EXPECT_EQ(video_counter, base + 100 * 160 - 10080);
}

TEST_F(Loop, DisplayWindowRowsAndAddresses) {
    video_base_high = 0x07;
    video_base_mid = 0x80;
    const uint32_t base = 0x078000;
    line_renderer = record_line;
    ikbd_key_down(0x39);  // waiting for the keyboard service at line 64
    handler_cycles = 20;
    run_to_line(313 - 1);
    ASSERT_EQ(rendered.size(), 200u);
    for (int row = 0; row < 200; ++row) {
        EXPECT_EQ(rendered[row].row, row);
        EXPECT_EQ(rendered[row].address, base + 160u * static_cast<uint32_t>(row));
    }
    EXPECT_EQ(rendered[0].acia_status & 1, 1);  // the transfer ran before line 64 was drawn

    // The enlarged window draws lines 64-303 as rows -20 to 219, addresses still from line 64.
    run_frames(1);
    line_renderer = record_line;
    rendered.clear();
    emulation_loop.display_first_line = 84;
    emulation_loop.display_end_line = 304;
    run_to_line(312);
    ASSERT_EQ(rendered.size(), 240u);
    EXPECT_EQ(rendered.front().row, -20);
    EXPECT_EQ(rendered.front().address, base);
    EXPECT_EQ(rendered.back().row, 219);
    EXPECT_EQ(rendered.back().address, base + 239u * 160);
}

TEST_F(Loop, InterruptLinesAreSampledAroundTheKeyboardServiceEvery64Lines) {
    handler_cycles = 20;
    mfp.ierb = mfp.imrb = 0xC0;  // floppy (7) and keyboard ACIA (6)
    int_mask = 3;
    mfp.gpip &= static_cast<uint8_t>(~GPIP_FDC_LINE);
    ikbd_key_down(0x39);
    run_to_line(63);
    EXPECT_EQ(mfp.iprb, 0);
    EXPECT_EQ(cpu.pc, RESET_PC);
    run_to_line(64);
    // Both lines were sampled in the pass; the floppy channel went first.
    EXPECT_EQ(cpu.pc, MFP_HANDLERS + 4 * 7);
    EXPECT_EQ(mfp.iprb, 0x40);
    EXPECT_EQ(acia_status, 0x81);
}

TEST_F(Loop, EventCountTimersCountDisplayedLines) {
    mem_write_byte(0xFFFA21, 0);  // 256
    mem_write_byte(0xFFFA1B, 8);
    handler_cycles = 20;
    cycles_to_frame_end();
    cycles_to_frame_end();
    const int before = static_cast<int>(mem_read_byte(0xFFFA21));
    cycles_to_frame_end();
    const int after = static_cast<int>(mem_read_byte(0xFFFA21));
    EXPECT_EQ((before - after + 256) % 256, 200);
}

TEST_F(Loop, SyncWritesOpenTheLowerBorder) {
    handler_cycles = 40;
    struct Step {
        int writes;
        int frames_after;
        int first_line;
    };
    const Step steps[] = {{2, 4, 84}, {3, 8, 84}, {1, 7, 84}, {0, 6, 84}};
    for (const Step& s : steps) {
        for (int w = 0; w < s.writes; ++w) mem_write_byte(0xFF820A, 2);
        run_frames(1);
        EXPECT_EQ(lower_border_frames, s.frames_after);
        EXPECT_EQ(emulation_loop.display_first_line, s.first_line);
        EXPECT_EQ(sync_writes, 0);
    }
    run_frames(6);
    EXPECT_EQ(lower_border_frames, 0);
    EXPECT_EQ(emulation_loop.display_first_line, 64);
    EXPECT_EQ(emulation_loop.display_end_line, 264);

    for (auto [start, expected] : {std::pair{15, 19}, std::pair{16, 16}, std::pair{19, 19}}) {
        lower_border_frames = start;
        mem_write_byte(0xFF820A, 2);
        mem_write_byte(0xFF820A, 2);
        run_frames(1);
        EXPECT_EQ(lower_border_frames, expected) << start;
        EXPECT_EQ(emulation_loop.display_end_line, 304);
    }
}

TEST_F(Loop, MaskedVblStaysPendingAndKeepsAttention) {
    handler_cycles = 40;
    int_mask = 4;
    run_frames(1);
    EXPECT_EQ(emulation_loop.vbl_pending, 1);
    EXPECT_EQ(cpu.attention, 1u);
    run_batches(5);
    EXPECT_EQ(cpu.attention, 1u);
    EXPECT_EQ(cpu.pc, RESET_PC);
    int_mask = 3;
    run_batches(1);
    EXPECT_EQ(cpu.pc, VBL_HANDLER);
    EXPECT_EQ(int_mask, 4);
    EXPECT_EQ(emulation_loop.vbl_pending, 0);
    EXPECT_EQ(cpu.attention, 1u);  // the HBL is still pending behind the mask
}

TEST_F(Loop, MfpOutranksTheBlanks) {
    handler_cycles = 40;
    run_frames(1);
    mfp.iera = mfp.ipra = mfp.imra = 0x20;
    int_mask = 3;
    run_batches(1);
    EXPECT_EQ(cpu.pc, MFP_HANDLERS + 4 * 13);
    EXPECT_EQ(int_mask, 6);
    EXPECT_EQ(emulation_loop.vbl_pending, 1);
    run_batches(1);
    EXPECT_EQ(cpu.pc, MFP_HANDLERS + 4 * 13);  // level 6 holds the VBL back
    int_mask = 3;
    run_batches(1);
    EXPECT_EQ(cpu.pc, VBL_HANDLER);
    int_mask = 1;
    run_batches(1);
    EXPECT_EQ(cpu.pc, HBL_HANDLER);
    EXPECT_EQ(int_mask, 2);
}

// While the blanks wait behind the mask, the check after every batch sees any
// change of the mask or of a pending source, however it is made.
TEST_F(Loop, HeldBackInterruptsAreTakenOnceAnInputChanges) {
    handler_cycles = 40;
    run_frames(1);
    run_batches(5);
    ASSERT_EQ(int_mask, 7);
    ASSERT_EQ(cpu.pc, RESET_PC);
    mfp.ierb = mfp.imrb = mfp.iprb = 0x80;  // as the floppy controller raises its line
    run_batches(1);
    EXPECT_EQ(cpu.pc, RESET_PC);
    int_mask = 5;
    run_batches(1);
    EXPECT_EQ(cpu.pc, MFP_HANDLERS + 4 * 7);
    run_batches(2);
    EXPECT_EQ(cpu.pc, MFP_HANDLERS + 4 * 7);
    int_mask = 3;
    run_batches(1);
    EXPECT_EQ(cpu.pc, VBL_HANDLER);
    int_mask = 1;
    run_batches(1);
    EXPECT_EQ(cpu.pc, HBL_HANDLER);
}

TEST_F(Loop, MaskedMfpInterruptDoesNotKeepAttention) {
    handler_cycles = 4;
    run_to_line(10);
    emulation_loop.vbl_pending = 0;
    emulation_loop.hbl_pending = 0;
    mfp.ipra = mfp.imra = 0x20;
    int_mask = 6;
    cpu.attention = 1;
    run_batches(1);
    ASSERT_EQ(emulation_loop.scan_line, 10);
    EXPECT_EQ(cpu.attention, 0u);
    run_to_line(11);
    EXPECT_EQ(emulation_loop.hbl_pending, 1);
    EXPECT_EQ(cpu.attention, 1u);
}

TEST_F(Loop, FixedFrameSkipPatterns) {
    handler_cycles = 40;
    struct Case {
        int skip;
        uint8_t shift;
        std::vector<LineRenderer> renderers;
    };
    const LineRenderer none = render_line_none, low = render_line_low, medium = render_line_medium;
    const Case cases[] = {
        {0, 0, {low, low, low}},
        {0, 1, {medium, medium}},
        {0, 2, {low, low}},
        {2, 0, {none, none, low, none, none, low}},
        {1, 1, {none, medium, none, medium}},
    };
    for (const Case& c : cases) {
        frames_to_skip = 0;
        frameskip_option = c.skip;
        current_frameskip = c.skip;
        shift_mode = c.shift;
        for (size_t f = 0; f < c.renderers.size(); ++f) {
            run_frames(1);
            EXPECT_EQ(line_renderer, c.renderers[f]) << c.skip << " frame " << f;
            if (line_renderer != none) {
                EXPECT_EQ(mouse_scale, c.shift == 1 ? 2 : 1);
            }
        }
    }
    // Fast-forward draws one frame in 81.
    frames_to_skip = 0;
    current_frameskip = 80;
    int drawn = 0;
    for (int f = 0; f < 162; ++f) {
        run_frames(1);
        drawn += line_renderer != none;
    }
    EXPECT_EQ(drawn, 2);
    shift_mode = 0;
}

TEST_F(Loop, AutomaticSkipping) {
    struct Case {
        int backlog;
        int late;  // ms after next_frame_time; negative: early
        int skip;
        int backlog_after;
        int next_after;  // next_frame_time after the call, relative to the old one
    };
    const Case cases[] = {
        {0, 12, 1, 1, 20},  {0, -4, 1, 1, 20},   {0, 20, 2, 2, 20},  {0, 45, 3, 3, 20},
        {0, 100, 4, 4, 20}, {4, 12, 1, 5, 20},   {5, 12, 0, 2, 32},  {4, 45, 0, 2, 65},  {2, -10, 0, 0, 20},
        {0, -7, 0, 0, 20},  {0, -5, 0, 0, 20},
    };
    frame_period_ms = 20;
    for (const Case& c : cases) {
        const uint32_t next = 100000;
        next_frame_time = next;
        skip_backlog = c.backlog;
        EXPECT_EQ(auto_frame_skip_at(next + static_cast<uint32_t>(c.late)), c.skip) << c.late;
        EXPECT_EQ(skip_backlog, c.backlog_after) << c.late;
        EXPECT_EQ(next_frame_time, next + static_cast<uint32_t>(c.next_after)) << c.late;
    }

    // Near the wrap of the 32-bit tick count the differences still decide.
    struct WrapCase {
        uint32_t next;
        uint32_t now;
        int skip;
        std::vector<uint32_t> delays;
    };
    const WrapCase wrap_cases[] = {
        {0xFFFFFFF8, 10, 1, {}},           // 18 ms late, past the wrap
        {0xFFFFFFF8, 0xFFFFFFF8 + 45, 3, {}},
        {8, 0xFFFFFFF0, 0, {19}},          // 24 ms early, before the wrap
        {0xFFFFFFFE, 0xFFFFFFF0, 0, {9}},
        {0xFFFFFFFE, 0xFFFFFFFF, 1, {}},  // 1 ms late, the next frame due past the wrap
    };
    for (const WrapCase& c : wrap_cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.next << " at " << c.now);
        FakeClock clock(c.now);
        next_frame_time = c.next;
        skip_backlog = 0;
        EXPECT_EQ(auto_frame_skip_at(c.now), c.skip);
        EXPECT_EQ(clock.delays, c.delays);
        EXPECT_EQ(next_frame_time, c.next + 20);
    }

    // In the loop: far behind, the next frame is skipped.
    handler_cycles = 40;
    frameskip_option = FRAMESKIP_AUTO;
    reset_frame_clock();
    cycles_to_frame_end();
    ASSERT_GT(SDL_GetTicks(), 200u);  // the keyboard reset alone waited 333 ms
    next_frame_time = SDL_GetTicks() - 200;
    skip_backlog = 0;
    cycles_to_frame_end();
    EXPECT_EQ(frames_to_skip, 4);
    EXPECT_EQ(line_renderer, render_line_none);
}

TEST_F(Loop, ChangeFileIsWrittenThirtyThreeFramesAfterTheLastWrite) {
    handler_cycles = 40;
    disk_dirty[0] = 1;
    run_frames(1);
    EXPECT_EQ(disk_dirty[0], 0);
    EXPECT_EQ(disk_idle_frames[0], 1);
    run_frames(10);
    disk_dirty[0] = 1;  // a write in between restarts the count
    run_frames(1);
    EXPECT_EQ(disk_idle_frames[0], 1);
    run_frames(32);
    EXPECT_EQ(disk_idle_frames[0], 33);
    run_frames(1);
    EXPECT_EQ(disk_idle_frames[0], 0);
    EXPECT_EQ(disk_idle_frames[1], 0);

    save_disks_option = 0;  // counting stops while disk saving is off
    disk_dirty[1] = 1;
    run_frames(3);
    EXPECT_EQ(disk_dirty[1], 1);
    EXPECT_EQ(disk_idle_frames[1], 0);
}

TEST_F(Loop, MotorGoesOffAfterItsFrameCount) {
    handler_cycles = 40;
    fdc_motor_on = 1;
    fdc_status = 0x81;
    run_frames(100);
    fdc_motor_on = 1;  // a new command does not restart the count
    run_frames(51);
    EXPECT_EQ(fdc_motor_on, 1);
    EXPECT_EQ(fdc_status, 0x81);
    run_frames(1);
    EXPECT_EQ(fdc_motor_on, 0);
    EXPECT_EQ(fdc_status, 0x01);
    EXPECT_EQ(emulation_loop.motor_frames, 0);
}

TEST_F(Loop, DriveIconCountsDown) {
    handler_cycles = 40;
    drive_icon_frames = 3;
    run_frames(1);
    EXPECT_EQ(drive_icon_frames, 2);
    run_frames(1);
    EXPECT_EQ(drive_icon_frames, 1);
    run_frames(1);
    EXPECT_EQ(drive_icon_frames, 0);
    run_frames(1);
    EXPECT_EQ(drive_icon_frames, 0);
}

TEST_F(Loop, DoubleFaultHaltsTheCpuWhileFramesGoOn) {
    // The third instruction faults with a stack that faults again.
    handler_hook = [] {
        if (handlers_run == 3) {
            cpu.a[7] = 0x10;
            (void)mem_read_word(0x1001);
        }
    };
    int_mask = 3;
    run_batches(1);
    ASSERT_EQ(run_state, RUN_STATE_DOUBLE_FAULT);
    EXPECT_EQ(handlers_run, 3);
    const uint32_t frames = emulation_frames;
    const uint32_t pc = cpu.pc;
    run_frames(3);
    EXPECT_EQ(emulation_frames, frames + 3);
    EXPECT_EQ(handlers_run, 3);
    EXPECT_EQ(cpu.pc, pc);  // no interrupt is taken either
    EXPECT_EQ(emulation_loop.vbl_pending, 1);

    handler_hook = nullptr;
    return_from_menu(MENU_RESET, save_disks_option);
    EXPECT_EQ(run_state, RUN_STATE_RUNNING);
    run_batches(1);
    EXPECT_EQ(handlers_run, 13);
}

TEST_F(Loop, MenuResumeKeepsTheMachine) {
    handler_cycles = 40;
    run_to_line(100);
    put_ram_long(0x6000, 0xDEADBEEF);
    cpu.pc = 0x1234;
    drive_icon_frames = 9;
    frameskip_option = 3;
    // The menu itself runs in the front-end tests (tests/frontend/test_enter_menu.cpp).
    return_from_menu(MENU_RESUME, save_disks_option);
    EXPECT_EQ(ram_long(0x6000), 0xDEADBEEFu);
    EXPECT_EQ(cpu.pc, 0x1234u);
    EXPECT_EQ(emulation_loop.scan_line, 100);
    EXPECT_EQ(drive_icon_frames, 0);
    EXPECT_EQ(current_frameskip, 3);
}

TEST_F(Loop, MenuResetResetsTheMachineAndReinsertsChangedDrives) {
    handler_cycles = 40;
    run_to_line(100);
    put_ram_long(0x6000, 0xDEADBEEF);
    cpu.pc = 0x1234;
    mfp_timer_step[TIMER_A] = 5;
    acia_control = 0;
    for (int d = 0; d < 2; ++d) disk_idle_frames[d] = 7;
    drive_a_changed = 1;
    return_from_menu(MENU_RESET, save_disks_option);
    EXPECT_EQ(ram_long(0x6000), 0u);
    EXPECT_EQ(cpu.pc, RESET_PC);
    EXPECT_EQ(mfp_timer_step[TIMER_A], 0);
    EXPECT_EQ(acia_control, 0x96);
    EXPECT_EQ(emulation_loop.scan_line, 100);  // the loop's own state is kept
    // Both drives were written out before drive A was reinserted.
    EXPECT_EQ(disk_idle_frames[0], 0);
    EXPECT_EQ(disk_idle_frames[1], 0);
}

TEST(LoopProgram, CountsOneVblPerFrameAndTheTimerARate) {
    // The instructions vbl_timer.s uses; until their families are in the table the test waits.
    for (uint32_t opcode : {0x41FAu, 0x21C8u, 0x7C00u, 0x7E00u, 0x11FCu, 0x46FCu, 0x60FEu, 0x5286u, 0x5287u, 0x4E73u}) {
        if (opcode_table[opcode >> 3] == op_illegal) GTEST_SKIP() << "opcode " << std::hex << opcode << " not built yet";
    }
    SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER);
    TempDir start;
    set_startup_dir(start.path.c_str());
    start_machine_with_rom(load_program("vbl_timer"));

    run_frames(2);
    // Right after a frame end its VBL has just been taken; the handler runs next.
    ASSERT_EQ(int_mask, 4);
    ASSERT_EQ(cpu.d[6], 1u) << "the program did not reach its loop";
    const uint32_t vbl_before = cpu.d[6], timer_before = cpu.d[7];
    constexpr int FRAMES = 50;
    run_frames(FRAMES);
    EXPECT_EQ(cpu.d[6] - vbl_before, uint32_t{FRAMES});
    // Prescaler 200 gives 2.4576 MHz / 200 = 12288 ticks a second; 96 ticks a period.
    const double expected = FRAMES * 160256.0 * 0x648 / (96.0 * 0x100000);
    const double counted = cpu.d[7] - timer_before;
    EXPECT_NEAR(counted, expected, 1.0);
}

// A crashing program's jumps to odd addresses: the second, two bytes above
// the first, still takes its address error (tests/programs/odd_pc.s).
TEST(LoopProgram, EveryOddProgramCounterTakesItsAddressError) {
    SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER);
    TempDir start;
    set_startup_dir(start.path.c_str());
    start_machine_with_rom(load_program("odd_pc"));
    run_frames(2);
    EXPECT_EQ(cpu.d[7], 2u);
    EXPECT_EQ(ram_long(0x600), 0x1001u);
    EXPECT_EQ(ram_long(0x604), 0x1003u);
}
