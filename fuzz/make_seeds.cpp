// Writes the seed corpus of every target from the images make_seeds.sh made:
//   make_seeds msa <raw image> <out.msa>
//   make_seeds corpus <seed folder> <work folder>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/cpu.h"
#include "core/memory.h"
#include "core/paths.h"
#include "core/savestate.h"
#include "support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A file that does not open gives an empty vector and no error, so a seed built from it holds only
// its prefix.
Bytes read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The single test after the write also catches a failed open, since either leaves the stream in a
// failed state. Only the file is created, so its folder must exist already.
void write_all(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

void put16be(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}
void put16le(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
// The low half goes first: 0x12345678 is stored as 78 56 34 12.
void put32le(Bytes& b, uint32_t v) {
    put16le(b, v & 0xFFFF);
    put16le(b, v >> 16);
}
void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
// The prefix is the control byte a target reads before the file's own bytes, such as bit 0 in
// fuzz_savestate for the memory card.
Bytes with_prefix(uint8_t prefix, const Bytes& rest) {
    Bytes b{prefix};
    append(b, rest);
    return b;
}
Bytes text(const char* s) { return Bytes(s, s + std::strlen(s)); }

// MSA of a raw image: runs of five or more equal bytes (and every 0xE5) coded
// as 0xE5 value count; a track that does not shrink is stored as it is.
Bytes encode_msa(const Bytes& raw) {
    constexpr uint16_t spt = 9;  // the seed images are all of nine sectors
    // At nine sectors and 80 tracks one side holds 368640 bytes and two hold 737280, so 512000
    // separates them.
    const int sides = raw.size() > 512000 ? 2 : 1;
    const size_t track_bytes = size_t{spt} * 512;
    // A 737280-byte image gives 737280 / (4608 * 2) = 80 tracks; a rest smaller than a track is
    // dropped.
    const int tracks = static_cast<int>(raw.size() / (track_bytes * sides));
    Bytes out{0x0E, 0x0F};
    put16be(out, spt);
    // The header stores the number of sides less one, and below it the first and last track, so 80
    // tracks are written as 0 and 79.
    put16be(out, static_cast<uint32_t>(sides - 1));
    put16be(out, 0);
    put16be(out, static_cast<uint32_t>(tracks - 1));
    for (int t = 0; t < tracks * sides; ++t) {
        const uint8_t* in = raw.data() + size_t(t) * track_bytes;
        Bytes packed;
        // No step in the loop header: each branch moves i on by what it has coded.
        for (size_t i = 0; i < track_bytes;) {
            // A run stops at the end of the track, because every track is packed on its own. The
            // 0xFFFF limit keeps the count within its 16-bit field.
            size_t run = 1;
            while (i + run < track_bytes && in[i + run] == in[i] && run < 0xFFFF) ++run;
            // The code takes four bytes, so it saves space only from five equal ones. 0xE5 marks a
            // code and can't stand alone as data: a single one becomes E5 E5 00 01.
            if (run >= 5 || in[i] == 0xE5) {
                packed.push_back(0xE5);
                packed.push_back(in[i]);
                put16be(packed, static_cast<uint32_t>(run));
                i += run;
            } else {
                packed.push_back(in[i++]);
            }
        }
        // A stored length equal to the track size means unpacked data, so a packed track of 4608
        // bytes or more must be replaced by the raw one.
        if (packed.size() >= track_bytes) packed.assign(in, in + track_bytes);
        // The length word comes before the data: a track of 4608 zeros is written as 00 04, then
        // E5 00 12 00.
        put16be(out, static_cast<uint32_t>(packed.size()));
        append(out, packed);
    }
    return out;
}

// A change file: its stream length, then the zlib stream of the records.
Bytes change_file(const std::vector<std::pair<uint32_t, uint8_t>>& sectors, size_t trailing) {
    Bytes records;
    for (auto [index, fill] : sectors) {
        // Each record is a 32-bit sector index and 512 data bytes, 516 in all. The data counts up
        // from the fill value and wraps at 256, so a shifted or swapped sector shows.
        put32le(records, index);
        for (int i = 0; i < 512; ++i) records.push_back(static_cast<uint8_t>(fill + i));
    }
    records.insert(records.end(), trailing, 0x5A);
    // compress2 takes length as the room available and sets it to the size used, so the buffer
    // starts at the worst case and is trimmed afterwards.
    uLongf length = compressBound(records.size());
    Bytes stream(length);
    compress2(stream.data(), &length, records.data(), records.size(), 9);
    stream.resize(length);
    Bytes file;
    put32le(file, static_cast<uint32_t>(length));
    append(file, stream);
    return file;
}

// A ROM input: the file's length, then chunks at offsets.
struct RomChunk {
    // Must be below the file's length, since make_rom_file takes it modulo that length.
    uint32_t offset;
    // At most 65535 bytes, as the count is written in 16 bits.
    Bytes bytes;
};
// Mirrors what make_rom_file in fuzz_rom.cpp reads back. Gaps between chunks become zeros there,
// and a later chunk overwrites an earlier one where they overlap.
Bytes rom_input(uint32_t length, const std::vector<RomChunk>& chunks) {
    Bytes b;
    put32le(b, length);
    for (const RomChunk& c : chunks) {
        put32le(b, c.offset);
        put16le(b, static_cast<uint32_t>(c.bytes.size()));
        append(b, c.bytes);
    }
    return b;
}

// A TOS header: reset vectors, the version word at 2, the country at 0x1C.
Bytes tos_header(uint16_t version, uint16_t country, uint32_t reset_pc) {
    Bytes h(0x30, 0);
    // A 68000 short branch: 2 + 0x2E = 0x30, the first byte after this header. The same bytes
    // serve as the first half of the reset vectors.
    h[0] = 0x60;
    h[1] = 0x2E;
    h[2] = static_cast<uint8_t>(version >> 8);
    h[3] = static_cast<uint8_t>(version);
    h[4] = static_cast<uint8_t>(reset_pc >> 24);
    h[5] = static_cast<uint8_t>(reset_pc >> 16);
    h[6] = static_cast<uint8_t>(reset_pc >> 8);
    h[7] = static_cast<uint8_t>(reset_pc);
    // The country is stored shifted left by one, with the lowest bit clear: country 1 gives 00 02.
    h[0x1C] = static_cast<uint8_t>(country >> 7);
    h[0x1D] = static_cast<uint8_t>(country << 1);
    return h;
}

void disk_seeds(const std::string& out, const std::string& work) {
    const char* st[] = {"dd.st", "ss.st", "ten.st", "hd.st"};
    int n = 0;
    for (const char* name : st) write_all(out + "/st" + std::to_string(n++), with_prefix(0, read_all(work + "/" + name)));
    write_all(out + "/msa_dd", with_prefix(1, read_all(work + "/dd.msa")));
    write_all(out + "/msa_ss_drive_b", with_prefix(5, read_all(work + "/ss.msa")));
    write_all(out + "/zip_dd", with_prefix(2, read_all(work + "/dd.zip")));
    write_all(out + "/zip_msa", with_prefix(2, read_all(work + "/ss_msa.zip")));
    Bytes cut = read_all(work + "/dd.msa");
    // The header still announces every track while the data stops after a third of the file.
    cut.resize(cut.size() / 3);
    write_all(out + "/msa_cut", with_prefix(3, cut));
}

void change_seeds(const std::string& out) {
    write_all(out + "/none", Bytes{0});
    write_all(out + "/writes_only", Bytes{2, 0x10, 0x00, 0x11, 0x9F, 0x05, 0x22});
    Bytes one{1, 0x03, 0x00, 0x44};
    append(one, change_file({{0, 0x10}, {3, 0x20}}, 0));
    write_all(out + "/file_and_write", one);
    // 1439 is the last sector of an 80-track, two-sided image of nine sectors; the other indices
    // lie beyond it. The 100 trailing bytes are less than a record of 516, so the stream ends in a
    // partial one.
    write_all(out + "/file_outside", with_prefix(0, change_file({{1439, 1}, {2099, 2}, {2100, 3}, {0xFFFFFFFF, 4}}, 100)));
}

void rom_seeds(const std::string& out) {
    // Seven bytes, one fewer than the two reset vectors take.
    write_all(out + "/short", rom_input(7, {{0, {0x60, 0x2E, 1, 2, 0, 0xFC, 0}}}));
    // make_rom_file cuts the 48-byte chunk to the 8 bytes of the file. The 40 zero bytes left over
    // then read as chunks of length 0 and write nothing.
    write_all(out + "/vectors_only", rom_input(8, {{0, tos_header(0x0100, 0, 0xFC0030)}}));
    // 192 KB images load at 0xFC0000; the patch table expects these words.
    write_all(out + "/tos102", rom_input(0x30000, {{0, tos_header(0x0102, 0, 0xFC0030)},
                                                    {0x10030, {0xD2, 0xC1, 0x47, 0xF9}},
                                                    {0x0472, {0x61, 0x00, 0x00, 0xE4}}}));
    write_all(out + "/tos206", rom_input(0x40000, {{0, tos_header(0x0206, 0, 0xE00030)},
                                                    {0x07FA, {0x2E, 0x3C, 0x00, 0x01}},
                                                    {0x518E, {0x4E, 0x56, 0xFF, 0xF0}}}));
    Bytes etos = tos_header(0x0206, 0, 0xE00030);
    // Fills the last four bytes of the 0x30-byte header, just before the code the reset vector
    // points to.
    etos[0x2C] = 'E', etos[0x2D] = 'T', etos[0x2E] = 'O', etos[0x2F] = 'S';
    write_all(out + "/etos", rom_input(0x40000, {{0, etos}, {0x07FA, {0x2E, 0x3C, 0x00, 0x01}}}));
    // 2.5 MB is still under the 3 MB limit of fuzz_rom, so the modulo leaves the length as it is.
    write_all(out + "/larger_than_high_area", rom_input(0x280000, {{0, tos_header(0x0205, 1, 0xE00030)},
                                                                   {0x06AE, {0x61, 0x00, 0x00, 0xE4}}}));
}

void ikbd_seeds(const std::string& out) {
    // Pairs of operation and value: 0-7 a command byte, 8 the loop's service.
    auto commands = [](std::initializer_list<uint8_t> bytes, bool service) {
        // The first byte is the shifter mode, which fuzz_ikbd reads before the pairs.
        Bytes b{0};
        for (uint8_t v : bytes) {
            b.push_back(0);
            b.push_back(v);
            // Servicing after each byte drains replies as they come; without it they can pile up
            // in the queue until the target's closing loop.
            if (service) b.push_back(8), b.push_back(0);
        }
        return b;
    };
    write_all(out + "/reset", commands({0x80, 0x01}, true));
    // Limits of 0x013F by 0x00C7 (319 by 199), a position of 16, 32, then the query that reports
    // it.
    write_all(out + "/absolute_mouse", commands({0x09, 0x01, 0x3F, 0x00, 0xC7, 0x0E, 0x00, 0x00, 0x10, 0x00, 0x20, 0x0D}, true));
    write_all(out + "/queries", commands({0x87, 0x88, 0x8B, 0x8C, 0x8F, 0x92, 0x94, 0x99, 0x9A, 0x16, 0x1C}, false));
    write_all(out + "/joystick_modes", commands({0x14, 0x19, 1, 2, 3, 4, 5, 6, 0x99, 0x1A, 0x9A, 0x17, 5, 0x15}, true));
    Bytes mouse{1, 0, 0x08, 0x0B, 0x00, 1, 0x01, 1};
    for (int i = 0; i < 8; ++i) {
        mouse.insert(mouse.end(), {9, static_cast<uint8_t>(i * 40), 10, 1, 8, 0, 11, 1, 12, 0x81, 13, 0x39, 8, 0});
    }
    write_all(out + "/mouse_and_joystick", mouse);
}

void colour_seeds(const std::string& out) {
    write_all(out + "/defaults", text("menu_inv_color=0x20,0x20,0x40\nmenu_win0_color=0x10,0x8,0x8\n"
                                      "menu_win1_color=0x20,0x10,0x10\nmenu_barra0_color=0x30,0x20,0x20\n"
                                      "menu_barra1_color=0x50,0x40,0x40\n"));
    // Covers mixed line ends, a blank line, an upper-case 0X, a value above 0xFF, a line with two
    // values and one with text after the third.
    write_all(out + "/crlf_and_blanks", text("\r\n  \nmenu_inv_color=0xFFF,0x0,0Xab  \r\nmenu_win0_color=0x1,0x2\n"
                                             "menu_win1_color=0x20,0x10,0x10 junk\n"));
}

void machine_seeds(const std::string& out, const std::string& work) {
    const Bytes program = read_all(work + "/floppy_io.bin");
    // 0x0E is RAM code with every frame drawn and run length 3: 1500 * (1 + 3) = 6000 batches. The
    // 0x02 below draws too but runs 1500.
    write_all(out + "/ram_floppy_io", with_prefix(0x0E, program));
    write_all(out + "/ram_drawn", with_prefix(0x02, program));
    // A ROM file: reset vectors to its own code at 0xFC0008, the same program.
    Bytes rom{0x00, 0x00, 0x80, 0x00, 0x00, 0xFC, 0x00, 0x08};
    append(rom, program);
    // 0x05 sets the ROM bit and run length 1, so 3000 batches without drawing every frame.
    write_all(out + "/rom_floppy_io", with_prefix(0x05, rom));
    // ILLEGAL, NOP, then a branch by -6 from offset 6 back to offset 0, so the exception can come
    // again and again.
    write_all(out + "/ram_illegal", with_prefix(0x00, Bytes{0x4A, 0xFC, 0x4E, 0x71, 0x60, 0xFA}));
}

// A state saved from a machine with a program in RAM, as a slot file and as a
// memory card; an empty card; a state cut inside its fixed block.
void state_seeds(const std::string& out) {
    // Must come first: the loop below writes through ram_buffer.
    ensure_machine_buffers();
    reset_cpu_state();
    reset_chip_registers();
    reset_ikbd_state();
    // The a >> 8 term makes neighbouring 256-byte pages differ: 0x10000 holds 0 and 0x10100 holds
    // 1.
    for (uint32_t a = 0; a < 0x4000; ++a) ram_buffer[0x10000 + a] = static_cast<uint8_t>(a * 7 + (a >> 8));
    cpu.pc = 0x10000;
    cpu.a[7] = 0x8000;
    char path[PATH_CAPACITY];
    if (save_state(0) != 0 || !state_slot_path(0, path)) {
        std::fprintf(stderr, "cannot save a state\n");
        std::exit(1);
    }
    const Bytes state = read_all(path);
    write_all(out + "/slot", with_prefix(0, state));
    Bytes card = state;
    // Rounds up to whole 512-byte blocks, padded with zeros: 700 bytes would become 1024, while
    // 1024 stays.
    card.resize((card.size() + 511) / 512 * 512, 0);
    write_all(out + "/card", with_prefix(1, card));
    write_all(out + "/card_empty", Bytes{1});
    // Needs a state of at least 700 bytes, or the end iterator would lie past the vector.
    write_all(out + "/slot_cut", with_prefix(0, Bytes(state.begin(), state.begin() + 700)));
}

// Lists (gzip and plain text, which gzread passes through) and caches.
void game_db_seeds(const std::string& out, const std::string& work) {
    // The repeated Alpha matters because check_names rejects a list that returns a name twice. The
    // key abc is also among the checksums fuzz_list tries on every input.
    const char* list = "abc:Alpha; Beta; Alpha\n1f2e3d4c:Gamma;Delta\nff:Epsilon (Disk A); Epsilon (Disk B)\r\n"
                       "12345678:Last line without a feed";
    const std::string gz_path = work + "/list.gz";
    gzFile gz = gzopen(gz_path.c_str(), "wb9");
    // gzclose writes out what is still buffered, so its result counts too, and it must run before
    // the file is read back.
    if (!gz || gzputs(gz, list) < 0 || gzclose(gz) != Z_OK) {
        std::fprintf(stderr, "cannot write %s\n", gz_path.c_str());
        std::exit(1);
    }
    Bytes key;
    put32le(key, 0xABC);
    Bytes seed{0};
    append(seed, key);
    append(seed, read_all(gz_path));
    write_all(out + "/list_gz", seed);
    seed = Bytes{0};
    // Looks up the last line, the one that ends without a line feed.
    put32le(seed, 0x12345678);
    append(seed, text(list));
    write_all(out + "/list_plain", seed);

    auto record = [](const char* name, uint32_t crc) {
        Bytes r(136, 0);
        // The name is cut to its 128-byte field. A shorter one keeps zeros behind it as its end;
        // one of 128 or more leaves no terminator.
        std::memcpy(r.data(), name, std::min<size_t>(std::strlen(name), 128));
        for (int i = 0; i < 4; ++i) r[128 + i] = static_cast<uint8_t>(crc >> (8 * i));
        return r;
    };
    // The cache bit, then four checksum bytes that fuzz_game_db reads for both kinds of input but
    // uses only for lists.
    Bytes cache{1, 0, 0, 0, 0};
    append(cache, record("game.st", 0xABC));
    append(cache, record("other.msa", 0));
    // The same name again with another checksum, so a search by name has two candidates.
    append(cache, record("game.st", 0x1F2E3D4C));
    // 28 bytes are less than a 136-byte record, so the file ends in a partial one.
    append(cache, Bytes(28, 0x41));
    write_all(out + "/cache", cache);
    Bytes unterminated{1, 0, 0, 0, 0};
    append(unterminated, record(std::string(130, 'n').c_str(), 5));
    append(unterminated, record("disk.zip", 0xFF));
    write_all(out + "/cache_unterminated", unterminated);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "msa") == 0) {
        write_all(argv[3], encode_msa(read_all(argv[2])));
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "corpus") == 0) {
        const std::string out = argv[2], work = argv[3];
        // Each subfolder bears the name of its target and must exist beforehand.
        disk_seeds(out + "/fuzz_disk_image", work);
        change_seeds(out + "/fuzz_diskchange");
        rom_seeds(out + "/fuzz_rom");
        ikbd_seeds(out + "/fuzz_ikbd");
        colour_seeds(out + "/fuzz_colours");
        machine_seeds(out + "/fuzz_machine", work);
        state_seeds(out + "/fuzz_savestate");
        game_db_seeds(out + "/fuzz_game_db", work);
        return 0;
    }
    std::fprintf(stderr, "usage: make_seeds msa <image> <out> | make_seeds corpus <seeds> <work>\n");
    return 2;
}
