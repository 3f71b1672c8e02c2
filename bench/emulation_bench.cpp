// How fast the emulated machine runs on the host: the real emulation loop,
// headless, for a fixed number of frames on assembled 68000 workloads.
//
// Each workload runs twice from a machine reset: once timed, and once through
// a handler table that counts the instructions (the emulation is
// deterministic, so both passes execute the same instructions; the registers
// at the end are compared to make sure). The timed runs go through
// measured_frames, which bench/callgrind_counts.py counts host instructions in.
#include <SDL.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "core/cpu.h"
#include "core/display.h"
#include "core/emulation.h"
#include "core/memory.h"
#include "core/paths.h"
#include "core/rom.h"

namespace {

constexpr int DEFAULT_FRAMES = 500;
constexpr int DEFAULT_RUNS = 5;  // timed runs per workload; the fastest counts, the others saw host noise
constexpr int WARMUP_FRAMES = 10;  // past the program's set-up and the first renderer choice
constexpr double REAL_CYCLES_PER_FRAME = 160256;  // 313 lines of 512 cycles
constexpr double REAL_FRAMES_PER_SECOND = 50;
// A fixed frame skip no run reaches: no frame is drawn.
constexpr int SKIP_EVERY_FRAME = 1 << 30;
constexpr uint32_t SHIFT_MODE_REGISTER = 0xFF8260;
constexpr uint32_t VBL_COUNTER = 0x000462;  // counted by the workloads' VBL handler

struct Workload {
    const char* name;
    const char* program;
    int frameskip;
    uint8_t shift_mode;
};

constexpr Workload WORKLOADS[] = {
    {"cpu mix, frames skipped", "cpu_mix", SKIP_EVERY_FRAME, 0},
    {"cpu mix, every frame drawn, low res", "cpu_mix", 0, 0},
    {"cpu mix, every frame drawn, medium res", "cpu_mix", 0, 1},
};
constexpr int WORKLOAD_COUNT = static_cast<int>(std::size(WORKLOADS));

uint64_t instructions_counted;

int count_instruction(CpuState* c, uint32_t opcode, uint32_t slot, uint32_t pc) {
    ++instructions_counted;
    return opcode_table[slot](c, opcode, slot, pc);
}

constexpr std::array<OpcodeHandler, 8192> counting_table = [] {
    std::array<OpcodeHandler, 8192> t{};
    t.fill(count_instruction);
    return t;
}();

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "emulation_bench: %s\n", message.c_str());
    std::exit(1);
}

std::vector<uint8_t> read_program(const char* name) {
    const std::string path = std::string(QM_BENCH_PROGRAM_DIR) + "/" + name + ".bin";
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) fail("cannot open " + path);
    std::vector<uint8_t> bytes;
    uint8_t buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    return bytes;
}

// The workload becomes the machine's ROM: written as "rom" into a fresh
// folder that serves as the start-up directory, then loaded as at start-up.
// Its data/ links to the build's generated assets, which the machine's start
// loads as the program does.
struct RomFolder {
    std::string dir;
    std::string rom;
    std::string data;

    explicit RomFolder(const std::vector<uint8_t>& image) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quillmoor-bench-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (!mkdtemp(name.data())) fail("cannot create a temporary folder");
        dir = name.data();
        rom = dir + "/rom";
        data = dir + "/data";
        if (symlink(QM_BENCH_DATA_DIR, data.c_str()) != 0) fail("cannot link " + data);
        FILE* f = std::fopen(rom.c_str(), "wb");
        if (!f || std::fwrite(image.data(), 1, image.size(), f) != image.size() || std::fclose(f) != 0)
            fail("cannot write " + rom);
        set_startup_dir(dir.c_str());
        rom_path[0] = '\0';
        if (rom_load() != ROM_OK) fail("cannot load " + rom);
    }
    ~RomFolder() {
        std::remove(rom.c_str());
        unlink(data.c_str());
        rmdir(dir.c_str());
    }
};

// From a machine reset to the first timed frame.
void start_workload(const Workload& w) {
    sound_option = 0;  // no audio device is open; each frame's samples are still synthesised
    frameskip_option = 0;
    run_emulation_start();
    current_frameskip = w.frameskip;
    frames_to_skip = w.frameskip;
    mem_write_byte(SHIFT_MODE_REGISTER, w.shift_mode);
    run_frames(WARMUP_FRAMES);
}

// Only the timed runs come through here: a profiler can count inside it alone.
[[gnu::noinline]] void measured_frames(int frames) { run_frames(frames); }

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double peak_memory_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KB
}

struct Options {
    int frames = DEFAULT_FRAMES;
    int runs = DEFAULT_RUNS;
    bool count = true;
    int workload = 0;  // 1-based; 0: all
};

struct Result {
    double seconds;         // of the fastest run
    uint64_t instructions;  // executed in that run; 0: not counted
    bool same_end_state;
};

// The timed runs follow each other from one machine reset; the counting pass
// repeats them from a second reset up to the fastest and counts its instructions.
Result measure(const Workload& w, const Options& options) {
    const int frames = options.frames;
    Result r{0, 0, true};
    int fastest = 0;
    CpuState fastest_end{};
    batch_handlers = opcode_table.data();
    start_workload(w);
    for (int run = 0; run < options.runs; ++run) {
        const uint32_t vbls_before = mem_read_long(VBL_COUNTER);
        const auto start = std::chrono::steady_clock::now();
        measured_frames(frames);
        const double seconds = seconds_since(start);
        if (run == 0 || seconds < r.seconds) {
            r.seconds = seconds;
            fastest = run;
            fastest_end = cpu;
        }
        // One VBL taken per frame shows that the program runs as meant, interrupts included.
        if (mem_read_long(VBL_COUNTER) - vbls_before != static_cast<uint32_t>(frames))
            fail(std::string(w.program) + " did not take one VBL per frame");
    }
    if (!options.count) return r;

    batch_handlers = counting_table.data();
    start_workload(w);
    for (int run = 0; run <= fastest; ++run) {
        instructions_counted = 0;
        run_frames(frames);
    }
    batch_handlers = opcode_table.data();
    r.instructions = instructions_counted;
    r.same_end_state = std::memcmp(cpu.regs, fastest_end.regs, sizeof cpu.regs) == 0 && cpu.pc == fastest_end.pc;
    return r;
}

[[noreturn]] void usage(const char* program, int status) {
    std::fprintf(status ? stderr : stdout,
                 "usage: %s [--frames N] [--runs N] [--no-count] [--workload N]\n"
                 "  --frames N   emulated frames per run (default %d)\n"
                 "  --runs N     timed runs per workload, the fastest reported (default %d)\n"
                 "  --no-count   skip the instruction-counting runs (for profiling)\n"
                 "  --workload N run only the Nth workload (1-%d) and print its instruction count\n",
                 program, DEFAULT_FRAMES, DEFAULT_RUNS, WORKLOAD_COUNT);
    std::exit(status);
}

int parse_count(const char* text, const char* option) {
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || n < 1 || n > 10'000'000)
        fail(std::string(option) + " takes a count from 1 to 10000000");
    return static_cast<int>(n);
}

Options parse_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--frames" && i + 1 < argc) {
            options.frames = parse_count(argv[++i], "--frames");
        } else if (arg == "--runs" && i + 1 < argc) {
            options.runs = parse_count(argv[++i], "--runs");
        } else if (arg == "--workload" && i + 1 < argc) {
            options.workload = parse_count(argv[++i], "--workload");
            if (options.workload > WORKLOAD_COUNT) fail("--workload takes 1 to " + std::to_string(WORKLOAD_COUNT));
        } else if (arg == "--no-count") {
            options.count = false;
        } else {
            usage(argv[0], arg == "--help" || arg == "-h" ? 0 : 2);
        }
    }
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse_options(argc, argv);
    const int frames = options.frames;
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER) != 0) fail(std::string("SDL_Init: ") + SDL_GetError());

    std::printf("%d frames per run (%.0f s of the real machine), fastest of %d runs\n\n", frames,
                frames / REAL_FRAMES_PER_SECOND, options.runs);
    std::printf("%-40s %9s %10s %8s %9s %9s %8s\n", "workload", "host s", "Mcycles/s", "x real", "ns/instr",
                "cyc/instr", "peak MB");
    bool all_same = true;
    for (int n = 1; n <= WORKLOAD_COUNT; ++n) {
        if (options.workload != 0 && options.workload != n) continue;
        const Workload& w = WORKLOADS[n - 1];
        RomFolder folder(read_program(w.program));
        const Result r = measure(w, options);
        if (video_hz != 50) fail("the workload does not run at 50 Hz");
        const double cycles = frames * REAL_CYCLES_PER_FRAME;  // run_frames ends on a frame end
        const double per_second = cycles / r.seconds;
        const double instructions = static_cast<double>(r.instructions);
        std::printf("%-40s %9.3f %10.1f %8.1f", w.name, r.seconds, per_second / 1e6,
                    per_second / (REAL_CYCLES_PER_FRAME * REAL_FRAMES_PER_SECOND));
        if (r.instructions)
            std::printf(" %9.2f %9.2f", r.seconds * 1e9 / instructions, cycles / instructions);
        else
            std::printf(" %9s %9s", "-", "-");
        std::printf(" %8.1f\n", peak_memory_mb());
        if (options.workload != 0 && r.instructions)
            std::printf("emulated instructions per run: %llu\n", static_cast<unsigned long long>(r.instructions));
        if (!r.same_end_state) {
            std::printf("  (the counting run ended in another state: the instruction count is not exact)\n");
            all_same = false;
        }
    }
    SDL_Quit();
    return all_same ? 0 : 1;
}
