/*
 * Exercises an emulated floppy controller at two levels. The Controller tests assign the register
 * globals directly, call run() with a command byte, then compare status, DMA address, RAM, image
 * and interrupt state with a table row. The TosDriver and Fat12Disk tests reach the same state
 * through I/O addresses, ending with a FAT12 file followed cluster by cluster. The registers, RAM
 * and disk images are globals shared by the cases of a test, so a loop has to set whatever its
 * expectations depend on before it issues the next command.
 */
#include <algorithm>
#include <array>

#include "floppy_fixture.h"

namespace {

// With 512-byte sectors, 80 * 2 * 9 * 512 = 737280. The disk_image buffers are larger than this,
// so tests can address sectors that lie past the image yet inside the buffer.
constexpr size_t DD_SIZE = 737280;  // 80 tracks, 2 sides, 9 sectors
// Marks RAM that a transfer must leave alone. TransferCommands counts the bytes still equal to
// this value, so the image data it copies must not contain 0xEE, or a copied byte would count as
// untouched.
constexpr uint8_t SENTINEL = 0xEE;

// Fixture for commands issued straight to the controller, with a patterned double-density image in
// drive A.
struct Controller : FloppyTest {
    // Pristine copy of drive A's image. Expected bytes come from here, and WriteCommands restores
    // the image from it before each case.
    std::vector<uint8_t> original;

    void SetUp() override {
        FloppyTest::SetUp();
        original = pattern_image(DD_SIZE);
        std::memcpy(disk_image[0], original.data(), DD_SIZE);
    }

    // Stops at RAM_SIZE and leaves the RAM_SPILL bytes behind it at their old value, which
    // spill_untouched() relies on.
    static void fill_ram(uint8_t value) { std::memset(ram_buffer, value, RAM_SIZE); }

    // The buffer continues for RAM_SPILL bytes after emulated RAM. A transfer that runs off the
    // end of RAM without being cut short would leave nonzero bytes here.
    static bool spill_untouched() {
        return std::all_of(ram_buffer + RAM_SIZE, ram_buffer + RAM_SIZE + RAM_SPILL, [](uint8_t b) { return b == 0; });
    }
};

// Zero-based position of a sector in the image, where the two sides of a track follow one another
// and sectors count from 1. Head 2, side 1, sector 3 gives (2 * 2 + 1) * 9 + 3 - 1 = 47. Multiply
// by 512 for a byte offset.
int64_t sector_index(int head, int side, int sector) { return (int64_t{head} * 2 + side) * 9 + sector - 1; }

}  // namespace

// Restore, seek and step commands move the physical head and the track register separately, so the
// table gives them different starting values and checks both.
TEST_F(Controller, TypeOneCommands) {
    struct Case {
        const char* name;
        uint8_t command;
        // Physical position of the drive, which may disagree with the track register.
        int head;
        uint8_t track_register;
        uint8_t data;
        // Last step direction as a byte: 1 moves towards higher tracks, 0xFF (-1) towards track 0.
        // The plain step commands reuse it, step-in and step-out overwrite it, and restore and
        // seek leave it as it was.
        uint8_t direction;
        int want_head;
        uint8_t want_track_register;
        uint8_t want_direction;
        // Starts from 0xA0, adds 0x04 when the head ends on track 0 and 0x10 when a verify finds
        // head and track register different. A seek to 100 with verify leaves head 0 and register
        // 100, hence 0xB4.
        uint8_t want_status;
    };
    // A seek moves the head by data minus track register: head 3, register 10, data 12 ends at
    // head 5 with the register at 12. A seek target outside the drive's range puts the head on 0,
    // while step-in stops it at 80. The register follows neither limit: an updating step-in at 80
    // makes it 81, and an updating outward step at 0 wraps it to 0xFF. Command bit 0x04 asks for
    // the verify, and in the step commands 0x10 updates the register.
    const Case cases[] = {
        {"restore", 0x00, 5, 7, 0, 1, 0, 0, 1, 0xA4},
        {"restore, verify", 0x04, 5, 7, 0, 0xFF, 0, 0, 0xFF, 0xA4},
        {"seek", 0x10, 10, 10, 20, 1, 20, 20, 1, 0xA0},
        {"seek relative to the track register", 0x10, 3, 10, 12, 1, 5, 12, 1, 0xA0},
        {"seek, verify, head and register differ", 0x14, 3, 10, 12, 1, 5, 12, 1, 0xB0},
        {"seek past the last track lands on 0", 0x10, 0, 0, 100, 1, 0, 100, 1, 0xA4},
        {"seek past the last track, verify", 0x14, 0, 0, 100, 1, 0, 100, 1, 0xB4},
        {"seek below track 0 lands on 0", 0x10, 2, 10, 0, 1, 0, 0, 1, 0xA4},
        {"step-in to one past the last track", 0x40, 79, 79, 0, 0xFF, 80, 79, 1, 0xA0},
        {"step-in, update", 0x50, 79, 79, 0, 1, 80, 80, 1, 0xA0},
        {"step-in, update, head at the limit", 0x50, 80, 80, 0, 1, 80, 81, 1, 0xA0},
        {"step-in, update, verify at the limit", 0x54, 80, 80, 0, 1, 80, 81, 1, 0xB0},
        {"step-out at track 0", 0x60, 0, 0, 0, 1, 0, 0, 0xFF, 0xA4},
        {"step-out, update", 0x70, 5, 5, 0, 1, 4, 4, 0xFF, 0xA0},
        {"step-out, update, verify", 0x74, 5, 6, 0, 1, 4, 5, 0xFF, 0xB0},
        {"step follows an outward direction", 0x20, 3, 3, 0, 0xFF, 2, 3, 0xFF, 0xA0},
        {"step, verify, register not updated", 0x24, 3, 3, 0, 0xFF, 2, 3, 0xFF, 0xB0},
        {"step follows an inward direction", 0x20, 3, 3, 0, 1, 4, 3, 1, 0xA0},
        {"step, update, outward at track 0", 0x30, 0, 0, 0, 0xFF, 0, 0xFF, 0xFF, 0xA4},
        {"step, update, inward", 0x30, 79, 79, 0, 1, 80, 80, 1, 0xA0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear_interrupt();
        // Cleared so that the check for 1 below proves this command started the motor.
        fdc_motor_on = 0;
        drives[0].track = c.head;
        fdc_track = c.track_register;
        fdc_data = c.data;
        fdc_step_direction = c.direction;
        fdc_status = FDC_WRITE_PROTECT | FDC_BUSY;  // a new command starts from 0
        run(c.command);
        EXPECT_EQ(drives[0].track, c.want_head);
        EXPECT_EQ(fdc_track, c.want_track_register);
        EXPECT_EQ(fdc_step_direction, c.want_direction);
        EXPECT_EQ(fdc_status, c.want_status);
        EXPECT_EQ(fdc_motor_on, 1);
        EXPECT_TRUE(interrupt_signalled());
    }
}

// With no drive selected, a restore reports an error and still completes with an interrupt, so
// software waiting for completion is not left hanging.
TEST_F(Controller, TypeOneWithoutDriveReportsSeekError) {
    // Drive B has to count as loaded here. While it is marked empty, PORT_A_BOTH resolves to drive
    // A, as DriveAndSideSelectionFromPortA shows, and the restore would succeed.
    drive_empty[1] = 0;
    for (int32_t port : {PORT_A_NONE, PORT_A_BOTH}) {
        clear_interrupt();
        psg_regs[14] = port;
        drives[0].track = 5;
        fdc_track = 5;
        run(0x00);
        // A restore that ran would have given 0xA4 and moved head and register to 0.
        EXPECT_EQ(fdc_status, 0x90);
        EXPECT_EQ(drives[0].track, 5);  // no drive moved
        EXPECT_EQ(fdc_track, 5);
        EXPECT_TRUE(interrupt_signalled());
    }
}

// Covers the read commands, plus read address and write track, which end in an error. Besides the
// copied bytes, each row pins how far the DMA address and sector register advance, because these
// follow different rules from the copy itself.
TEST_F(Controller, TransferCommands) {
    struct Case {
        const char* name;
        int32_t port;
        // Selects the data that is read. A track register that disagrees adds 0x10 to the status,
        // but the sector under the head is still copied.
        int head;
        uint8_t track_register;
        uint8_t sector;
        // Used by the multiple-sector read (0x90) and ignored by the single-sector read (0x80),
        // which moves 512 bytes even with a count of 7.
        uint16_t count;
        uint8_t command;
        uint32_t dma;
        // Has no meaning in rows where want_copied is 0.
        int64_t want_sector_index;  // where the copied bytes start in the image
        // Cut off at the end of RAM: a sector read to 0xFFF00 delivers 0x100000 - 0xFFF00 = 256
        // bytes. A request that runs past the disk buffer is refused whole, so two sectors
        // starting at the last one copy nothing, not 512 bytes.
        int64_t want_copied;        // bytes that reach RAM
        // 0x80 is success and 0x90 an error that still completes. 0x81 keeps the busy bit set,
        // which happens when the DMA address starts outside RAM.
        uint8_t want_status;
        // Sector reads advance the address by whole sectors even when RAM received less: 0xFFF00
        // becomes 0x100100 after 256 copied bytes. Starting outside RAM still advances it, whereas
        // the 0x90 refusals for a bad sector leave it alone.
        uint32_t want_dma;
        // A multiple-sector read leaves the number after the last sector read. A single-sector
        // read, and a read that stays busy, leave the register unchanged.
        uint8_t want_sector;
        bool want_interrupt;
    };
    // A multiple-sector read stops at the end of the track: sector 7 with a count of 5 reads 7, 8
    // and 9, so 1536 bytes move and the register ends at 10. A single read has no such stop, and
    // sector 10 of track 0 is image index 9, the first sector of side 1. Sector 0 of the first
    // track would be index -1 and is refused. Head 116, side 1, sector 3 is index 233 * 9 + 2 =
    // 2099, the last one in the buffer, so sector 4 fails.
    const Case cases[] = {
        {"read sector", PORT_A_DRIVE_A, 0, 0, 1, 1, 0x80, 0x10000, 0, 512, 0x80, 0x10200, 1, true},
        {"read sector, side 1", PORT_A_DRIVE_A_SIDE_1, 2, 2, 3, 1, 0x80, 0x10000, sector_index(2, 1, 3), 512, 0x80,
         0x10200, 3, true},
        {"read sector ignores the count", PORT_A_DRIVE_A, 0, 0, 1, 7, 0x80, 0x10000, 0, 512, 0x80, 0x10200, 1, true},
        {"sector 10 of 9 reads on in image order", PORT_A_DRIVE_A, 0, 0, 10, 1, 0x80, 0x10000, 9, 512, 0x80, 0x10200,
         10, true},
        {"head off the track register", PORT_A_DRIVE_A, 4, 6, 1, 1, 0x80, 0x10000, sector_index(4, 0, 1), 512, 0x90,
         0x10200, 1, true},
        {"read sectors", PORT_A_DRIVE_A, 0, 0, 1, 2, 0x90, 0x10000, 0, 1024, 0x80, 0x10400, 3, true},
        {"read sectors across the track end", PORT_A_DRIVE_A, 1, 1, 7, 5, 0x90, 0x10000, sector_index(1, 0, 7), 1536,
         0x80, 0x10600, 10, true},
        {"read sectors beyond the track end moves nothing", PORT_A_DRIVE_A, 0, 0, 12, 1, 0x90, 0x10000, 0, 0, 0x80,
         0x10000, 12, true},
        {"sector 0 of the first track", PORT_A_DRIVE_A, 0, 0, 0, 1, 0x80, 0x10000, 0, 0, 0x90, 0x10000, 0, true},
        {"read sectors from sector 0", PORT_A_DRIVE_A, 0, 0, 0, 1, 0x90, 0x10000, 0, 0, 0x90, 0x10000, 0, true},
        {"last sector of the buffer", PORT_A_DRIVE_A_SIDE_1, 116, 116, 3, 1, 0x80, 0x10000, 2099, 512, 0x80, 0x10200,
         3, true},
        {"sector at the end of the buffer", PORT_A_DRIVE_A_SIDE_1, 116, 116, 4, 1, 0x80, 0x10000, 0, 0, 0x90, 0x10000,
         4, true},
        {"read sectors running past the buffer", PORT_A_DRIVE_A_SIDE_1, 116, 116, 3, 2, 0x90, 0x10000, 0, 0, 0x90,
         0x10000, 3, true},
        {"read sector, DMA outside RAM", PORT_A_DRIVE_A, 0, 0, 1, 1, 0x80, 0x100000, 0, 0, 0x81, 0x100200, 1, false},
        {"read sectors, DMA outside RAM", PORT_A_DRIVE_A, 0, 0, 1, 2, 0x90, 0xF80000, 0, 0, 0x81, 0xF80400, 1, false},
        {"read sector ending past RAM", PORT_A_DRIVE_A, 0, 0, 1, 1, 0x80, 0xFFF00, 0, 256, 0x80, 0x100100, 1, true},
        {"read sector to an odd address", PORT_A_DRIVE_A, 0, 0, 2, 1, 0x80, 0x2001, 1, 512, 0x80, 0x2201, 2, true},
        {"read sector to the last odd address", PORT_A_DRIVE_A, 0, 0, 1, 1, 0x80, 0xFFFFF, 0, 1, 0x80, 0x1001FF, 1,
         true},
        {"read track", PORT_A_DRIVE_A, 1, 1, 5, 1, 0xE0, 0x10000, sector_index(1, 0, 1), 4608, 0x80, 0x10000, 5, true},
        {"read track, side 1", PORT_A_DRIVE_A_SIDE_1, 1, 1, 5, 1, 0xE0, 0x10000, sector_index(1, 1, 1), 4608, 0x80,
         0x10000, 5, true},
        {"read track, count 31", PORT_A_DRIVE_A, 1, 1, 1, 31, 0xE0, 0x10000, 0, 0, 0x80, 0x1012E, 1, true},
        {"read track, DMA outside RAM", PORT_A_DRIVE_A, 1, 1, 1, 1, 0xE0, 0x200000, 0, 0, 0x81, 0x20012E, 1, false},
        {"read track ending past RAM", PORT_A_DRIVE_A, 1, 1, 1, 1, 0xE0, 0xFFE00, sector_index(1, 0, 1), 512, 0x80,
         0xFFE00, 1, true},
        {"read track running past the buffer", PORT_A_DRIVE_A_SIDE_1, 116, 116, 1, 1, 0xE0, 0x10000, 0, 0, 0x90,
         0x10000, 1, true},
        {"read address", PORT_A_DRIVE_A, 0, 0, 1, 1, 0xC0, 0x10000, 0, 0, 0x90, 0x10000, 1, true},
        {"write track", PORT_A_DRIVE_A, 0, 0, 1, 1, 0xF0, 0x10000, 0, 0, 0x90, 0x10000, 1, true},
        {"no drive", PORT_A_NONE, 0, 0, 1, 1, 0x80, 0x10000, 0, 0, 0x90, 0x10000, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Refilled for every case, since the untouched count below covers the whole of RAM and
        // would pick up bytes from an earlier row.
        fill_ram(SENTINEL);
        clear_interrupt();
        psg_regs[14] = c.port;
        drives[0].track = c.head;
        fdc_track = c.track_register;
        fdc_sector = c.sector;
        dma_sector_count = c.count;
        // Starts at 0 so that a 1 afterwards comes from this command.
        dma_status = 0;
        set_dma(c.dma);
        run(c.command);

        EXPECT_EQ(fdc_status, c.want_status);
        EXPECT_EQ(dma(), c.want_dma);
        EXPECT_EQ(fdc_sector, c.want_sector);
        // Compares whole command bytes, so a new row using one of these commands with extra flag
        // bits has to be added here too.
        const bool transfer = c.command == 0x80 || c.command == 0x90 || c.command == 0xE0;
        // The transfer commands set dma_status to 1 even when they fail on a bad sector. Read
        // address, write track and a missing drive leave it at 0.
        EXPECT_EQ(dma_status, transfer && c.port != PORT_A_NONE ? 1 : 0);
        EXPECT_EQ(interrupt_signalled(), c.want_interrupt);
        // While the command stays busy the interrupt line must remain high and the MFP must have
        // nothing pending.
        if (c.want_status & FDC_BUSY) {
            EXPECT_TRUE(mfp.gpip & GPIP_FDC_LINE);
            EXPECT_EQ(mfp.iprb & 0x80, 0);
        }
        const uint8_t* src = disk_image[0] + c.want_sector_index * 512;
        for (int64_t i = 0; i < c.want_copied; ++i)
            ASSERT_EQ(ram_byte(static_cast<uint32_t>(c.dma + i)), src[i]) << "byte " << i;
        // An exact count catches stray writes anywhere in RAM as well as a short copy. Host byte
        // order does not matter, because swapping a pair does not change how many sentinels
        // remain.
        int64_t untouched = 0;
        for (uint32_t a = 0; a < RAM_SIZE; ++a) untouched += ram_buffer[a] == SENTINEL;
        EXPECT_EQ(untouched, RAM_SIZE - c.want_copied) << "bytes outside the transfer changed";
        EXPECT_TRUE(spill_untouched());
        // The position is compared just for transfers that end below the top of RAM; rows cut
        // short or ending exactly there are left out.
        if (c.want_copied > 0 && c.dma + c.want_copied < RAM_SIZE) {
            EXPECT_EQ(disk_position[0], c.want_sector_index * 512 + c.want_copied);
        }
    }
}

// Looks at the host buffer directly, without ram_byte(), to fix the storage layout that the other
// tests hide behind that helper.
TEST_F(Controller, SectorBytesLandPairSwappedInHostRam) {
    fdc_sector = 1;
    set_dma(0x8000);
    run(0x80);
    // Emulated memory holds 68000 words in host order: one host load gives the word.
    EXPECT_EQ(ram_word(0x8000), uint16_t(original[0] << 8 | original[1]));
    // The emulated byte at address a is stored at host index a ^ 1, so the sector's first byte
    // sits at 0x8001 and its second at 0x8000.
    EXPECT_EQ(ram_buffer[0x8000], original[1]);
    EXPECT_EQ(ram_buffer[0x8001], original[0]);
    // 0x81FE is the last word of the sector, 0x8000 + 510, which shows the swap holds to the end
    // of the transfer.
    EXPECT_EQ(ram_word(0x81FE), uint16_t(original[510] << 8 | original[511]));
}

// Checks the entire image buffer after each write, so a sector written to the wrong place fails as
// surely as a missing one.
TEST_F(Controller, WriteCommands) {
    struct Case {
        const char* name;
        int32_t port;
        int head;
        uint8_t sector;
        // Unlike the single-sector read, write sector (0xA0) honours this: a count of 2 writes
        // 1024 bytes.
        uint16_t count;
        uint8_t command;
        uint32_t dma;
        int64_t want_sector_index;
        // Less than a full sector when the source runs off the end of RAM: from 0xFFF00 just 256
        // bytes are written, although the DMA address and disk position still advance by 512.
        int64_t want_written;  // bytes that reach the image
        uint8_t want_status;
        uint32_t want_dma;
        // Set by writes that reach the image. Refused writes and those with a source outside RAM
        // leave it clear.
        bool want_dirty;
        int64_t want_position;  // disk_position afterwards; -1: untouched
    };
    // Writes do not stop at the track end as reads do: sector 8 with a count of 3 covers indexes
    // 7, 8 and 9, the last being side 1's first sector. A count of 0xFFFF asks for 65535 * 512
    // bytes, more than the buffer holds, so nothing is written. With the source outside RAM the
    // status stays busy and the position is that of the target sector, 0, without any advance; the
    // 0x90 refusals do not set a position at all.
    const Case cases[] = {
        {"write sector", PORT_A_DRIVE_A, 3, 1, 1, 0xA0, 0x20000, sector_index(3, 0, 1), 512, 0x80, 0x20200, true,
         sector_index(3, 0, 1) * 512 + 512},
        {"write sector takes the count", PORT_A_DRIVE_A, 3, 1, 2, 0xA0, 0x20000, sector_index(3, 0, 1), 1024, 0x80,
         0x20400, true, sector_index(3, 0, 1) * 512 + 1024},
        {"write sectors, side 1", PORT_A_DRIVE_A_SIDE_1, 0, 4, 3, 0xB0, 0x20000, sector_index(0, 1, 4), 1536, 0x80,
         0x20600, true, sector_index(0, 1, 4) * 512 + 1536},
        {"write sectors past the track end", PORT_A_DRIVE_A, 0, 8, 3, 0xB0, 0x20000, sector_index(0, 0, 8), 1536,
         0x80, 0x20600, true, sector_index(0, 0, 8) * 512 + 1536},
        {"a count reaching past the image", PORT_A_DRIVE_A, 0, 1, 0xFFFF, 0xA0, 0x20000, 0, 0, 0x90, 0x20000, false,
         -1},
        {"write from an odd address", PORT_A_DRIVE_A, 0, 2, 1, 0xA0, 0x3001, 1, 512, 0x80, 0x3201, true, 1024},
        {"write from the end of RAM", PORT_A_DRIVE_A, 0, 1, 1, 0xA0, 0xFFF00, 0, 256, 0x80, 0x100100, true, 512},
        {"write, DMA outside RAM", PORT_A_DRIVE_A, 0, 1, 1, 0xA0, 0x100000, 0, 0, 0x81, 0x100200, false, 0},
        {"write at sector 0", PORT_A_DRIVE_A, 0, 0, 1, 0xA0, 0x20000, 0, 0, 0x90, 0x20000, false, -1},
        {"write at the end of the buffer", PORT_A_DRIVE_A_SIDE_1, 116, 4, 1, 0xA0, 0x20000, 0, 0, 0x90, 0x20000,
         false, -1},
        {"write, no drive", PORT_A_NONE, 0, 1, 1, 0xA0, 0x20000, 0, 0, 0x90, 0x20000, false, -1},
    };
    // Fills RAM so that emulated address a holds pattern_byte(a, 5); the a ^ 1 undoes the pair
    // swap. Once is enough because disk writes read RAM without changing it.
    for (uint32_t a = 0; a < RAM_SIZE; ++a) ram_buffer[a ^ 1] = pattern_byte(a, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::memcpy(disk_image[0], original.data(), DD_SIZE);
        disk_dirty[0] = 0;
        // An impossible position, so a command that never reaches the disk can be told from one
        // that seeks to 0.
        disk_position[0] = -1;
        clear_interrupt();
        psg_regs[14] = c.port;
        drives[0].track = c.head;
        // Keeps the register equal to the head, so the mismatch bit 0x10 cannot appear and a 0x90
        // here means the write was refused.
        fdc_track = static_cast<uint8_t>(c.head);
        fdc_sector = c.sector;
        dma_sector_count = c.count;
        set_dma(c.dma);
        run(c.command);

        // The copy just gives the vector its size. Its contents are replaced by the original image
        // followed by zeros, and then the expected sectors are laid over that.
        std::vector<uint8_t> want(disk_image[0], disk_image[0] + DISK_IMAGE_SIZE);
        std::memcpy(want.data(), original.data(), DD_SIZE);
        std::fill(want.begin() + DD_SIZE, want.end(), 0);
        for (int64_t i = 0; i < c.want_written; ++i)
            want[c.want_sector_index * 512 + i] = ram_byte(static_cast<uint32_t>(c.dma + i));
        EXPECT_TRUE(std::equal(want.begin(), want.end(), disk_image[0])) << "image differs";
        EXPECT_EQ(fdc_status, c.want_status);
        EXPECT_EQ(dma(), c.want_dma);
        EXPECT_EQ(disk_dirty[0], c.want_dirty ? 1 : 0);
        EXPECT_EQ(disk_position[0], c.want_position);
        // Completion is signalled exactly when busy is clear, so a refused write with status 0x90
        // interrupts as well.
        EXPECT_EQ(interrupt_signalled(), !(c.want_status & FDC_BUSY));
        EXPECT_EQ(dma_status, 1);
        // A write that moved data counts the sector counter down to 0; the other outcomes are not
        // pinned.
        if (c.want_written > 0) {
            EXPECT_EQ(dma_sector_count, 0);
        }
    }
}

TEST_F(Controller, DriveAndSideSelectionFromPortA) {
    // A different seed from drive A's image lets the sector contents show which drive was read.
    const std::vector<uint8_t> drive_b = pattern_image(DD_SIZE, 3);
    std::memcpy(disk_image[1], drive_b.data(), DD_SIZE);
    struct Case {
        int32_t port;
        uint8_t a_empty, b_empty;
        int want_drive;  // -1: none
        int want_side;
    };
    // Clearing bit 0 of the port value selects side 1, as the row with & ~1 shows. While drive B
    // is marked empty its selection, or that of both drives, falls back to drive A. With both
    // drives loaded, selecting both or neither means no drive. With A marked empty and B loaded,
    // selecting neither gives drive A.
    const Case cases[] = {
        {PORT_A_DRIVE_A, 0, 0, 0, 0},        {PORT_A_DRIVE_A, 0, 1, 0, 0},
        {PORT_A_DRIVE_A_SIDE_1, 0, 1, 0, 1}, {PORT_A_DRIVE_B, 0, 0, 1, 0},
        {PORT_A_DRIVE_B & ~1, 0, 0, 1, 1},   {PORT_A_DRIVE_B, 0, 1, 0, 0},  // drive B never loaded: drive A
        {PORT_A_BOTH, 0, 0, -1, 0},          {PORT_A_BOTH, 0, 1, 0, 0},
        {PORT_A_NONE, 0, 0, -1, 0},          {PORT_A_NONE, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "port A " << c.port << " empty " << int(c.a_empty) << int(c.b_empty));
        psg_regs[14] = c.port;
        drive_empty[0] = c.a_empty;
        drive_empty[1] = c.b_empty;
        fill_ram(SENTINEL);
        fdc_sector = 1;
        set_dma(0x10000);
        run(0x80);
        if (c.want_drive < 0) {
            EXPECT_EQ(fdc_status, 0x90);
            EXPECT_EQ(ram_byte(0x10000), SENTINEL);
            continue;
        }
        // Track 0, sector 1 of the chosen side, so side 1 starts at 9 * 512 = 4608.
        const uint8_t* image = disk_image[c.want_drive] + sector_index(0, c.want_side, 1) * 512;
        EXPECT_EQ(fdc_status, 0x80);
        for (uint32_t i = 0; i < 512; ++i) ASSERT_EQ(ram_byte(0x10000 + i), image[i]) << i;
    }
}

// Command 0xD8 latches the interrupt line low. An ordinary completion is released by reading the
// status, but this one lasts until 0xD0 clears the flag and the status is read once more.
TEST_F(Controller, ForceInterruptHoldsTheLineThroughStatusReads) {
    // Makes 0xFF8604 address the status register, so the word reads below count as status reads.
    dma_mode = 0x80;
    for (int32_t port : {PORT_A_DRIVE_A, PORT_A_NONE}) {  // acts with or without a drive
        psg_regs[14] = port;
        clear_interrupt();
        run(0xD8);
        EXPECT_EQ(fdc_force_interrupt, 1);
        EXPECT_EQ(fdc_status, 0x80);
        EXPECT_TRUE(interrupt_signalled());
        EXPECT_EQ(io_read_word(0xFF8604), 0x80);
        EXPECT_FALSE(mfp.gpip & GPIP_FDC_LINE);  // still held low

        run(0xD4);  // neither form: the flag stays
        EXPECT_EQ(fdc_force_interrupt, 1);

        // Clears the flag without raising the line; the next status read does that.
        run(0xD0);
        EXPECT_EQ(fdc_force_interrupt, 0);
        EXPECT_FALSE(mfp.gpip & GPIP_FDC_LINE);
        io_read_word(0xFF8604);
        EXPECT_TRUE(mfp.gpip & GPIP_FDC_LINE);
    }
}

TEST_F(Controller, CompletionHonoursTheMfpEnableAndCountsActivity) {
    mfp.ierb = 0;
    // Two below the ceiling, so the first command reaches 63 and the three together show the
    // counter stopping at 64.
    drive_icon_frames = 62;
    run(0x00);
    EXPECT_EQ(mfp.iprb & 0x80, 0);           // channel disabled: not pending
    EXPECT_FALSE(mfp.gpip & GPIP_FDC_LINE);  // the line goes low all the same
    EXPECT_EQ(cpu.attention, 0);
    EXPECT_EQ(drive_icon_frames, 63);
    // Two more commands from 63 would give 65 without the limit.
    run(0x00);
    run(0x00);
    EXPECT_EQ(drive_icon_frames, 64);
}

// The command sequence TOS uses, through the I/O map.
struct TosDriver : FloppyTest {
    // The mode word decides what the next access to 0xFF8604 reaches: 0x80 command and status,
    // 0x82 track, 0x84 sector, 0x86 data, 0x90 the DMA sector count.
    static void select_register(uint16_t mode) { io_write_word(0xFF8606, mode); }
    static void write_register(uint16_t mode, uint16_t value) {
        select_register(mode);
        io_write_word(0xFF8604, value);
    }
    // Selects sound chip register 14 first, then writes its value; drive and side selection are
    // read from that register.
    static void set_port_a(uint8_t value) {
        io_write_byte(0xFF8800, 14);
        io_write_byte(0xFF8802, value);
    }
    // Splits the address over three byte registers: 0x20200 is sent as 0x00, 0x02, 0x02, low byte
    // first.
    static void set_dma_address(uint32_t address) {
        io_write_byte(0xFF860D, address & 0xFF);
        io_write_byte(0xFF860B, (address >> 8) & 0xFF);
        io_write_byte(0xFF8609, (address >> 16) & 0xFF);
    }
    static uint32_t read_dma_address() {
        return uint32_t(io_read_byte(0xFF8609)) << 16 | uint32_t(io_read_byte(0xFF860B)) << 8 |
               uint32_t(io_read_byte(0xFF860D));
    }
    // Sector count through the DMA mode toggle that clears the DMA, then the command.
    static void issue(uint16_t direction, uint16_t count, uint8_t command) {
        // Direction is bit 0x100 of the mode word. Writing the mode with that bit flipped and then
        // restored is the toggle, and it must come before the count because it clears the DMA
        // state.
        select_register(0x90 | direction);
        select_register(0x90 | (direction ^ 0x100));
        write_register(0x90 | direction, count);
        // Goes last, since the command runs on this write and uses the count, address and
        // registers already set.
        write_register(0x80 | direction, command);
    }
};

// One continuous session: head, track register and disk contents carry over from step to step, so
// reordering or removing a step changes what later ones should see.
TEST_F(TosDriver, CommandsThroughTheIoMap) {
    const std::vector<uint8_t> file = pattern_image(DD_SIZE, 1);
    insert_bytes(0, "disk.st", file);
    // Source data for the write step, stored through a ^ 1 so that emulated address a holds
    // pattern_byte(a, 9).
    for (uint32_t a = 0x30000; a < 0x30200; ++a) ram_buffer[a ^ 1] = pattern_byte(a, 9);
    set_port_a(PORT_A_DRIVE_A);

    struct Step {
        const char* name;
        uint8_t data;    // data register, for seeks
        uint8_t sector;  // sector register
        uint16_t count;
        uint16_t direction;  // 0x100 for writes
        uint8_t command;
        uint32_t dma;
        uint16_t want_status;
        uint8_t want_track_register;
        uint8_t want_sector_register;
        uint32_t want_dma;
        int64_t read_from;  // image offset the RAM at dma must match, or -1
        int64_t read_length;
    };
    // From the step-in on, head and register drift apart. Step-in leaves both at 6; step-out
    // without update moves the head to 5 under register 6, and its verify gives 0xB0. The seek to
    // 8 moves the head by 8 - 6 = 2 to track 7 and sets the register to 8, which fails
    // verification again. The next read therefore adds the mismatch bit to the busy status, 0x81 |
    // 0x10 = 0x91, and force interrupt then ends that busy state.
    const Step steps[] = {
        {"restore", 0, 1, 0, 0, 0x00, 0x20000, 0xA4, 0, 1, 0x20000, -1, 0},
        {"seek", 5, 1, 0, 0, 0x10, 0x20000, 0xA0, 5, 1, 0x20000, -1, 0},
        {"read sector", 0, 2, 1, 0, 0x80, 0x20000, 0x80, 5, 2, 0x20200, sector_index(5, 0, 2) * 512, 512},
        {"read sectors across the track end", 0, 7, 5, 0, 0x90, 0x21000, 0x80, 5, 10, 0x21600,
         sector_index(5, 0, 7) * 512, 1536},
        {"write sector", 0, 1, 1, 0x100, 0xA0, 0x30000, 0x80, 5, 1, 0x30200, -1, 0},
        {"read back the written sector", 0, 1, 1, 0, 0x80, 0x40000, 0x80, 5, 1, 0x40200, sector_index(5, 0, 1) * 512,
         512},
        {"read track", 0, 1, 1, 0, 0xE0, 0x50000, 0x80, 5, 1, 0x50000, sector_index(5, 0, 1) * 512, 4608},
        {"step-in, update", 0, 1, 0, 0, 0x50, 0x50000, 0xA0, 6, 1, 0x50000, -1, 0},
        {"step-out, verify: head 5 under register 6", 0, 1, 0, 0, 0x64, 0x50000, 0xB0, 6, 1, 0x50000, -1, 0},
        {"seek, verify: the head moves by data - register", 8, 1, 0, 0, 0x14, 0x50000, 0xB0, 8, 1, 0x50000, -1, 0},
        {"read sector, DMA outside RAM", 0, 1, 1, 0, 0x80, 0x180000, 0x91, 8, 1, 0x180200, -1, 0},
        {"force interrupt", 0, 1, 0, 0, 0xD0, 0x50000, 0x80, 8, 1, 0x50000, -1, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        clear_interrupt();
        set_dma_address(s.dma);
        // Writes the data and sector registers while no command is running; the track register is
        // left to the commands so that its drift stays visible.
        write_register(0x86, s.data);
        write_register(0x84, s.sector);
        issue(s.direction, s.count, s.command);

        const bool busy = s.want_status & FDC_BUSY;
        // Pending bit and line have to be examined before the status read below, which releases
        // the line.
        EXPECT_EQ(bool(mfp.iprb & 0x80), !busy);
        EXPECT_EQ(bool(mfp.gpip & GPIP_FDC_LINE), busy);
        select_register(0x80);
        EXPECT_EQ(io_read_word(0xFF8604), s.want_status);
        EXPECT_TRUE(mfp.gpip & GPIP_FDC_LINE);  // the status read releases the line
        EXPECT_EQ(io_read_word(0xFF8606), 1);   // dma_status: no error
        select_register(0x82);
        EXPECT_EQ(io_read_word(0xFF8604), s.want_track_register);
        select_register(0x84);
        EXPECT_EQ(io_read_word(0xFF8604), s.want_sector_register);
        EXPECT_EQ(read_dma_address(), s.want_dma);
        // Steps without read data have a length of 0, so their offset of -1 is never used.
        for (int64_t i = 0; i < s.read_length; ++i)
            ASSERT_EQ(ram_byte(static_cast<uint32_t>(s.dma + i)), disk_image[0][s.read_from + i]) << i;
    }
    // The written sector holds the RAM bytes; the file on disk is unchanged.
    for (uint32_t i = 0; i < 512; ++i)
        ASSERT_EQ(disk_image[0][sector_index(5, 0, 1) * 512 + i], pattern_byte(0x30000 + i, 9)) << i;
    // Spot check of the round trip: RAM at 0x30000 went to the image and came back at 0x40000.
    EXPECT_EQ(ram_byte(0x40000 + 17), pattern_byte(0x30000 + 17, 9));
    EXPECT_EQ(disk_dirty[0], 1);
    EXPECT_EQ(read_file(dir.file("disk.st")), file);
}

// A FAT12 disk made by mtools, read back through controller commands.
struct Fat12Disk : TosDriver {
    uint32_t dma_target = 0x60000;

    // Splits a linear sector number for 9 sectors and 2 sides. Sector 31 is track 31 / 18 = 1,
    // side 31 / 9 % 2 = 1, sector 31 % 9 + 1 = 5. It then seeks, reads into RAM at dma_target and
    // returns the bytes in disk order. The seek is relative to the track register, so it lands
    // correctly as long as head and register agree beforehand.
    std::vector<uint8_t> read_lba(int lba) {
        const int track = lba / 18, side = lba / 9 % 2, sector = lba % 9 + 1;
        set_port_a(side ? PORT_A_DRIVE_A_SIDE_1 : PORT_A_DRIVE_A);
        write_register(0x86, static_cast<uint16_t>(track));
        write_register(0x80, 0x10);  // seek
        write_register(0x84, static_cast<uint16_t>(sector));
        set_dma_address(dma_target);
        issue(0, 1, 0x80);
        select_register(0x80);
        EXPECT_EQ(io_read_word(0xFF8604), 0x80) << "lba " << lba;
        std::vector<uint8_t> bytes(512);
        for (uint32_t i = 0; i < 512; ++i) bytes[i] = ram_byte(dma_target + i);
        return bytes;
    }
};

// Uses mtools as an independent reference: it formats a 720K image and copies a file in, and the
// test finds that file again through emulated sector reads. The mtools programs must be installed
// and reachable by the shell.
TEST_F(Fat12Disk, BootSectorAndFileReadAsMtoolsWroteThem) {
    std::vector<uint8_t> known(5000);
    // i * 31 alone repeats every 256 bytes. Adding i / 256 shifts each block, so sectors returned
    // in the wrong order do not compare equal.
    for (size_t i = 0; i < known.size(); ++i) known[i] = static_cast<uint8_t>(i * 31 + i / 256);
    write_file(dir.file("known.bin"), known);
    const std::string img = dir.file("fat12.st");
    ASSERT_EQ(system("MTOOLS_SKIP_CHECK=1 mformat -C -f 720 -i '" + img + "' :: >/dev/null 2>&1"), 0);
    ASSERT_EQ(system("MTOOLS_SKIP_CHECK=1 mcopy -i '" + img + "' '" + dir.file("known.bin") + "' ::KNOWN.BIN"), 0);
    const std::vector<uint8_t> file = read_file(img);
    // Guarantees the 9-sector, 2-side layout that read_lba() assumes.
    ASSERT_EQ(file.size(), DD_SIZE);

    insert(0, img);
    EXPECT_EQ(drives[0].sides, 2);
    EXPECT_EQ(drives[0].tracks, 80);
    EXPECT_EQ(drives[0].sectors_per_track, 9);

    const std::vector<uint8_t> boot = read_lba(0);
    ASSERT_TRUE(std::equal(boot.begin(), boot.end(), file.begin()));
    // FAT fields are little-endian, unlike 68000 words; assembling them from bytes also avoids
    // unaligned loads.
    auto le16 = [](const uint8_t* p) { return p[0] | p[1] << 8; };
    const int per_cluster = boot[13], reserved = le16(&boot[14]), fats = boot[16];
    const int root_entries = le16(&boot[17]), fat_sectors = le16(&boot[22]);
    ASSERT_EQ(le16(&boot[11]), 512);

    std::vector<uint8_t> fat;
    // Reads the first FAT copy; the others are skipped when the root directory's start is
    // computed.
    for (int s = 0; s < fat_sectors; ++s) {
        auto sector = read_lba(reserved + s);
        fat.insert(fat.end(), sector.begin(), sector.end());
    }
    const int root_start = reserved + fats * fat_sectors;
    // A directory entry takes 32 bytes, so 112 entries, for example, fill 112 * 32 / 512 = 7
    // sectors.
    const int root_sectors = root_entries * 32 / 512;
    const uint8_t* entry = nullptr;
    std::vector<uint8_t> root;
    for (int s = 0; s < root_sectors; ++s) {
        auto sector = read_lba(root_start + s);
        root.insert(root.end(), sector.begin(), sector.end());
    }
    // Names are stored as 8 + 3 characters padded with spaces, without a dot. The pointer refers
    // into root, so that vector must not grow after this search.
    for (size_t e = 0; e + 32 <= root.size(); e += 32)
        if (std::memcmp(&root[e], "KNOWN   BIN", 11) == 0) entry = &root[e];
    ASSERT_NE(entry, nullptr);
    const uint32_t size = uint32_t(le16(entry + 28)) | uint32_t(le16(entry + 30)) << 16;
    ASSERT_EQ(size, known.size());

    std::vector<uint8_t> contents;
    const int data_start = root_start + root_sectors;
    // Follows the chain from the first cluster, stored at offset 26 of the entry. Data clusters
    // start at 2, which is why 2 is subtracted below, and values from 0xFF8 mark the end.
    for (int cluster = le16(entry + 26); cluster >= 2 && cluster < 0xFF8;) {
        for (int s = 0; s < per_cluster; ++s) {
            auto sector = read_lba(data_start + (cluster - 2) * per_cluster + s);
            contents.insert(contents.end(), sector.begin(), sector.end());
        }
        // FAT12 packs two 12-bit entries into three bytes. Cluster 2 starts at byte 3 and uses the
        // low 12 bits of the pair; cluster 3 starts at byte 4 and uses the high 12 bits.
        const int at = cluster * 3 / 2;
        const int pair = fat[at] | fat[at + 1] << 8;
        cluster = (cluster & 1) ? pair >> 4 : pair & 0xFFF;
    }
    // Whole clusters were read, so the contents can be longer than the file and the tail is cut
    // off before comparing.
    ASSERT_GE(contents.size(), known.size());
    contents.resize(known.size());
    EXPECT_EQ(contents, known);
}

// Covers the byte-level read and write helpers, their bounds checks, the packed geometry call and
// emptying a drive.
TEST_F(Controller, UnusedByteHelpersStayInsideTheImage) {
    std::array<uint8_t, 8> out{};
    EXPECT_EQ(disk_seek(0, 2), 0);
    EXPECT_EQ(disk_read_bytes(out.data(), 0, 3, 0), 3);
    EXPECT_EQ(out[0], original[3]);
    EXPECT_EQ(out[1], original[2]);
    // Bytes are swapped in pairs, so from position 2 the third byte read, original[4], lands in
    // out[3]. With an odd length out[2] is not checked.
    EXPECT_EQ(out[3], original[4]);
    EXPECT_EQ(disk_position[0], 6);  // advanced by the length rounded up to even

    const std::array<uint8_t, 4> in{1, 2, 3, 4};
    EXPECT_EQ(disk_write_bytes(in.data(), 0, 4, 0), 4);
    // The write starts at position 6 and swaps pairs too: in[1] goes to offset 6 and in[0] to
    // offset 7.
    EXPECT_EQ(disk_image[0][6], 2);
    EXPECT_EQ(disk_image[0][7], 1);
    EXPECT_EQ(disk_dirty[0], 1);

    EXPECT_EQ(disk_seek(0, DISK_IMAGE_SIZE + 1), -1);
    EXPECT_EQ(disk_seek(0, -1), -1);
    // Two bytes before the end, so the 4-byte read and 3-byte write below do not fit and are
    // refused whole with 0.
    EXPECT_EQ(disk_seek(0, DISK_IMAGE_SIZE - 2), 0);
    EXPECT_EQ(disk_read_bytes(out.data(), 0, 4, 0), 0);  // would pass the end
    EXPECT_EQ(disk_read_bytes(out.data(), 0, -2, 0), 0);
    EXPECT_EQ(disk_write_bytes(in.data(), 0, 3, 0), 0);
    EXPECT_EQ(disk_seek(2, 0), -1);

    // One byte each for drive, sides, tracks and sectors per track, from the top: 0x01, 0x01,
    // 0x0A, 0x0B means drive 1 with 1 side, 10 tracks and 11 sectors.
    disk_set_geometry(0x01010A0B);
    EXPECT_EQ(drives[1].sides, 1);
    EXPECT_EQ(drives[1].tracks, 10);
    EXPECT_EQ(drives[1].sectors_per_track, 11);
    disk_set_geometry(0x07020202);  // no such drive
    EXPECT_EQ(drives[1].sides, 1);

    // Cleared so that the write-protect bit checked below must come from disk_empty().
    fdc_status = 0;
    disk_empty(0);
    EXPECT_STREQ(drives[0].name, "disk0");
    EXPECT_EQ(drive_empty[0], 1);
    EXPECT_EQ(fdc_status, FDC_WRITE_PROTECT);
    EXPECT_TRUE(std::all_of(disk_image[0], disk_image[0] + DISK_IMAGE_SIZE, [](uint8_t b) { return b == 0; }));
}
