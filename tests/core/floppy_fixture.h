// Shared set-up for the floppy, disk image and change-file tests: a fresh
// machine, both drives as at program start, change files in a temporary
// start-up directory.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/diskchange.h"
#include "core/display.h"
#include "core/emulation.h"
#include "core/floppy.h"
#include "core/io.h"
#include "core/memory.h"
#include "core/paths.h"
#include "core/rom.h"
#include "support/test_support.h"

// Port A values (select lines active low): bit 0 side, bit 1 drive A, bit 2 drive B.
constexpr int32_t PORT_A_DRIVE_A = 0x05;
constexpr int32_t PORT_A_DRIVE_A_SIDE_1 = 0x04;
constexpr int32_t PORT_A_DRIVE_B = 0x03;
constexpr int32_t PORT_A_BOTH = 0x01;
constexpr int32_t PORT_A_NONE = 0x07;

// Never 0xEE, the RAM sentinel, and different for every sector.
inline uint8_t pattern_byte(size_t offset, unsigned seed = 0) {
    return static_cast<uint8_t>((offset / 512 * 7 + offset % 512 * 3 + seed * 11) % 200 + 1);
}

inline std::vector<uint8_t> pattern_image(size_t size, unsigned seed = 0) {
    std::vector<uint8_t> v(size);
    for (size_t i = 0; i < size; ++i) v[i] = pattern_byte(i, seed);
    return v;
}

// The 68000 byte at address in RAM.
inline uint8_t ram_byte(uint32_t address) { return ram_buffer[address ^ 1]; }

struct FloppyTest : ::testing::Test {
    TempDir dir;

    void SetUp() override {
        test_machine_reset();
        test_chips_reset();
        set_startup_dir(dir.path.c_str());
        save_disks_option = -1;
        test_drives_reset();
        mfp.ierb = 0x80;
        psg_regs[14] = PORT_A_DRIVE_A;
    }

    void insert(int drive, const std::string& path) {
        std::snprintf(drives[drive].name, sizeof drives[drive].name, "%s", path.c_str());
        disk_insert(drive);
    }

    // Writes bytes to a file in the temporary directory and inserts it.
    void insert_bytes(int drive, const std::string& name, const std::vector<uint8_t>& bytes) {
        write_file(dir.file(name), bytes);
        insert(drive, dir.file(name));
    }

    static void set_dma(uint32_t address) {
        dma_address_high = static_cast<uint8_t>(address >> 16);
        dma_address_mid = static_cast<uint8_t>(address >> 8);
        dma_address_low = static_cast<uint8_t>(address);
    }
    static uint32_t dma() {
        return uint32_t{dma_address_high} << 16 | uint32_t{dma_address_mid} << 8 | dma_address_low;
    }

    static void run(uint8_t command) {
        fdc_command = command;
        fdc_execute();
    }

    static bool interrupt_signalled() { return (mfp.iprb & 0x80) && !(mfp.gpip & GPIP_FDC_LINE); }
    static void clear_interrupt() {
        mfp.iprb = 0;
        mfp.gpip |= GPIP_FDC_LINE;
    }

    static int system(const std::string& command) { return std::system(command.c_str()); }
};
