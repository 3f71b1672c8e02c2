#!/usr/bin/env bash
# Makes the seed corpus: formatted images with mtools, an MSA and a ZIP of
# them, a 68000 program, then every target's folder (make_seeds corpus).
# Usage: make_seeds.sh <make_seeds program> <seed folder>
set -euo pipefail
tool="$1"
out="$2"
here="$(cd "$(dirname "$0")" && pwd)"
work="$out/work"
mkdir -p "$work"
for t in fuzz_disk_image fuzz_diskchange fuzz_rom fuzz_ikbd fuzz_colours fuzz_machine fuzz_savestate fuzz_game_db; do mkdir -p "$out/$t"; done

echo "A file on a seed disk." > "$work/readme.txt"
mformat -i "$work/dd.st" -C -f 720 -v SEED ::
mcopy -i "$work/dd.st" "$work/readme.txt" ::README.TXT
mmd -i "$work/dd.st" ::FOLDER
mformat -i "$work/ss.st" -C -f 360 ::
mcopy -i "$work/ss.st" "$work/readme.txt" ::README.TXT
mformat -i "$work/ten.st" -C -t 80 -h 2 -s 10 ::
mformat -i "$work/hd.st" -C -f 1440 ::
"$tool" msa "$work/dd.st" "$work/dd.msa"
"$tool" msa "$work/ss.st" "$work/ss.msa"
(cd "$work" && zip -q -X dd.zip dd.st && zip -q -X ss_msa.zip ss.msa)

m68k-linux-gnu-as -m68000 -o "$work/floppy_io.o" "$here/programs/floppy_io.s"
m68k-linux-gnu-objcopy -O binary "$work/floppy_io.o" "$work/floppy_io.bin"

ASAN_OPTIONS=detect_leaks=0 "$tool" corpus "$out" "$work"
rm -rf "$work"
