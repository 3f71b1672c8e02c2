// The slots of opcode_table that the move and control handlers fill.
#include <gtest/gtest.h>

#include <iterator>
#include <set>

#include "core/cpu.h"
#include "move_control_opcodes.h"

using namespace move_control_opcodes;

namespace {

// The low three opcode bits are dropped, so eight consecutive opcodes share one slot: 0x4AF8 and
// 0x4AFC both land in slot 0x95F.
OpcodeHandler at(unsigned opcode) { return opcode_table[opcode >> 3]; }

TEST(MoveControlCensus, EverySlotHoldsAHandlerExactlyWhereAnInstructionIs) {
    for (unsigned slot = 0; slot < 8192; ++slot) {
        // Slots the family does not decide are skipped, so whatever other handlers sit there
        // cannot fail the test.
        if (!family_decides(slot)) continue;
        EXPECT_EQ(opcode_table[slot] != op_illegal, is_family_opcode(slot << 3))
            << std::hex << "opcode " << (slot << 3);
    }
}

TEST(MoveControlCensus, CountsPerRange) {
    auto handlers_in = [](unsigned first, unsigned last) {
        int n = 0;
        // Stepping by 8 visits each slot once, and the comparison adds 1 for a filled slot.
        for (unsigned op = first; op <= last; op += 8) n += at(op) != op_illegal;
        return n;
    };
    // 7 source modes (no An) times 50 destination slots: 6 modes with 8 registers each, plus the
    // two absolute forms.
    EXPECT_EQ(handlers_in(0x1000, 0x1FFF), 350);  // MOVE.B
    // An joins both sides here: 8 source modes times 58 destination slots.
    EXPECT_EQ(handlers_in(0x2000, 0x2FFF), 464);  // MOVE.L, MOVEA.L
    EXPECT_EQ(handlers_in(0x3000, 0x3FFF), 464);  // MOVE.W, MOVEA.W
    EXPECT_EQ(handlers_in(0x6000, 0x6FFF), 512);
    EXPECT_EQ(handlers_in(0x7000, 0x7FFF), 256);
    EXPECT_EQ(handlers_in(0x4000, 0x47FF) + handlers_in(0x4840, 0x4FFF), 263);
    int scc_dbcc = 0;
    // Each of the 16 conditions has 8 slots from 0x50C0 upwards, so 128 means that none is empty.
    for (unsigned op = 0x50C0; op < 0x6000; op += 0x100) scc_dbcc += handlers_in(op, op + 0x3F);
    EXPECT_EQ(scc_dbcc, 128);
}

TEST(MoveControlCensus, LaterProcessorsEncodingsStayIllegal) {
    for (unsigned op : {0x42C0u, 0x42F8u, 0x4848u, 0x4E78u, 0x4E00u, 0x4E38u, 0x4100u, 0x4140u, 0x4C00u, 0x4C40u,
                        0x4898u, 0x48D8u, 0x4CA0u, 0x4CE0u, 0x40C8u, 0x44C8u, 0x46C8u, 0x4AC8u, 0x4E98u, 0x4EC8u,
                        0x11C8u, 0x1048u, 0x1008u, 0x25C0u, 0x7100u, 0x7F00u})
        EXPECT_EQ(at(op), op_illegal) << std::hex << op;
    EXPECT_NE(at(0x4E70), op_illegal);
    EXPECT_NE(at(0x4AFC), op_illegal);  // ILLEGAL reaches TAS's mode-7 handler
    EXPECT_EQ(at(0x4AFC), at(0x4AF8));
}

// One handler per slot, except MOVEQ per register, the short branches per
// condition and TRAP's two slots.
TEST(MoveControlCensus, SharedHandlers) {
    for (unsigned r = 0; r < 8; ++r) {
        for (unsigned d = 0; d < 256; d += 8) EXPECT_EQ(at(0x7000 | r << 9 | d), at(0x7000 | r << 9)) << r;
        // Register 0 is the reference and would fail against itself.
        if (r) {
            EXPECT_NE(at(0x7000 | r << 9), at(0x7000));
        }
    }
    std::set<OpcodeHandler> short_branches;
    for (unsigned cc = 0; cc < 16; ++cc) {
        const unsigned base = 0x6000 | cc << 8;
        for (unsigned d = 0x10; d < 0x100; d += 8) EXPECT_EQ(at(base | d), at(base | 0x08)) << cc;
        // The first slot also holds displacement byte 0, which selects the word displacement, so
        // it needs its own handler.
        EXPECT_NE(at(base), at(base | 0x08));
        short_branches.insert(at(base | 0x08));
        short_branches.insert(at(base));
    }
    EXPECT_EQ(short_branches.size(), 32u);
    EXPECT_EQ(at(0x4E40), at(0x4E48));

    std::set<OpcodeHandler> distinct;
    for (unsigned slot = 0; slot < 8192; ++slot)
        if (family_decides(slot) && is_family_opcode(slot << 3)) distinct.insert(opcode_table[slot]);
    // Sharing makes the branches count 32 instead of 512, MOVEQ 8 instead of 256 and TRAP 1
    // instead of 2.
    EXPECT_EQ(distinct.size(), 1732u);
}

}  // namespace
