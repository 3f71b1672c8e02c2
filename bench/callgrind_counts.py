#!/usr/bin/env python3
"""Host instructions per emulated instruction and per drawn pixel, counted by
callgrind: a measure that, unlike wall-clock time, does not move with the
load on the host.

Runs build/bench/emulation_bench once per workload under
valgrind --tool=callgrind, counting only inside the timed run
(measured_frames), and splits the count of the frames-skipped workload into
the loop (batches, line and frame ends, the interrupt check and the chips the
loop calls), the opcode handlers and the bus's out-of-line paths. For the
drawn workloads it gives the host instructions of the line renderer
(inclusive) per screen pixel: 320 pixels on each of the frame's 200 lines.

usage: bench/callgrind_counts.py [--build DIR] [--frames N]
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

SCREEN_WIDTH = 320
DRAWN_LINES_PER_FRAME = 200  # the workload keeps the lower border closed
WORKLOADS = [
    (1, "cpu mix, frames skipped", None),
    (2, "cpu mix, every frame drawn, low res", "render_line_low"),
    (3, "cpu mix, every frame drawn, medium res", "render_line_medium"),
]

# Out-of-line bus paths and the chip registers they reach.
BUS = re.compile(r"^(mem_\w+|io_\w+|\w+_(read|write)_register|\w+_register_(read|write))\b")
# Opcode handlers, and the exception entries and status-register writes they call.
HANDLER = re.compile(r"^(op_\w+|cpu_(exception|trap|access_error|set_sr|set_ccr|get_sr|get_ccr|stop|trace_step)|"
                     r"\w*(quick|immediate|register|memory)_form\w*)\b")


def plain_name(name):
    """The function's name without namespace, template arguments and parameters."""
    name = re.sub(r"\(anonymous namespace\)::", "", name)
    depth, out = 0, []
    for ch in name:
        if ch in "<(":
            if depth == 0 and ch == "(":
                break
            depth += 1
        elif ch in ">)":
            depth -= 1
        elif depth == 0:
            out.append(ch)
    # A template's name comes with its return type: "int op_add<...>(...)".
    words = "".join(out).split("::")[-1].split()
    return words[-1] if words else name


def parse(path):
    """Self cost per function, and call edges: (caller, callee) -> [calls, inclusive cost]."""
    names, self_cost, edges = {}, {}, {}

    def resolve(text):
        m = re.match(r"\((\d+)\)(?: (.*))?$", text)
        if not m:
            return text
        if m.group(2) is not None:
            names[m.group(1)] = m.group(2)
        return names[m.group(1)]

    fn = cfn = None
    pending_calls = None
    with open(path) as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("fn="):
                fn = resolve(line[3:])
            elif line.startswith("cfn="):
                cfn = resolve(line[4:])
            elif line.startswith("calls="):
                pending_calls = int(line[6:].split()[0])
            elif line and (line[0].isdigit() or line[0] in "+-*"):
                parts = line.split()
                cost = int(parts[1]) if len(parts) > 1 else 0
                if pending_calls is not None:
                    e = edges.setdefault((fn, cfn), [0, 0])
                    e[0] += pending_calls
                    e[1] += cost
                    pending_calls = None
                else:
                    self_cost[fn] = self_cost.get(fn, 0) + cost
    return self_cost, edges


def run_workload(bench, number, frames, folder):
    out = os.path.join(folder, "callgrind.%d" % number)
    cmd = ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out, "--toggle-collect=*measured_frames*",
           bench, "--frames", str(frames), "--runs", "1", "--workload", str(number)]
    result = subprocess.run(cmd, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit("callgrind_counts: %s failed:\n%s%s" % (" ".join(cmd), result.stdout, result.stderr))
    m = re.search(r"emulated instructions per run: (\d+)", result.stdout)
    if not m:
        sys.exit("callgrind_counts: no instruction count in the benchmark's output:\n" + result.stdout)
    return int(m.group(1)), parse(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default="build/release", help="build folder (default build/release)")
    parser.add_argument("--frames", type=int, default=20, help="emulated frames counted (default 20)")
    args = parser.parse_args()
    bench = os.path.join(args.build, "bench", "emulation_bench")
    if not os.access(bench, os.X_OK):
        sys.exit("callgrind_counts: build %s first" % bench)

    print("host instructions counted by callgrind over %d frames" % args.frames)
    with tempfile.TemporaryDirectory(prefix="quillmoor-callgrind-") as folder:
        for number, title, renderer in WORKLOADS:
            emulated, (self_cost, edges) = run_workload(bench, number, args.frames, folder)
            total = sum(self_cost.values())
            if renderer is None:
                parts = {"loop": 0, "handlers": 0, "bus": 0}
                for name, cost in self_cost.items():
                    plain = plain_name(name)
                    part = "bus" if BUS.match(plain) else "handlers" if HANDLER.match(plain) else "loop"
                    parts[part] += cost
                print("\n%s: %d emulated instructions, %d host instructions" % (title, emulated, total))
                print("  host instructions per emulated instruction: %.1f" % (total / emulated))
                for part in ("loop", "handlers", "bus"):
                    print("    %-9s %5.1f" % (part, parts[part] / emulated))
            else:
                # callgrind's call counts do not survive the renderer's tail calls; every frame draws 200 lines
                lines = args.frames * DRAWN_LINES_PER_FRAME
                called = {k: v for k, v in edges.items() if plain_name(k[0]) == renderer}
                inclusive = sum(cost for name, cost in self_cost.items() if plain_name(name) == renderer)
                inclusive += sum(cost for (_, _), (_, cost) in called.items())
                print("\n%s: %d emulated instructions, %d host instructions" % (title, emulated, total))
                print("  host instructions per emulated instruction: %.1f" % (total / emulated))
                print("  %s: %d lines, %.2f host instructions per screen pixel"
                      % (renderer, lines, inclusive / (lines * SCREEN_WIDTH)))


if __name__ == "__main__":
    main()
