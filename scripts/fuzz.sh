#!/usr/bin/env bash
# Builds the container fuzzer with clang (ASan + UBSan) and runs it for a
# bounded time, seeded with the hand-written vectors of the tests.
# Usage: scripts/fuzz.sh [seconds=60] [extra libFuzzer flags...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VIMO_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${1:-60}"
shift || true

export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-time_macros,include_file_mtime,include_file_ctime}"
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=true
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DVIMO_FUZZ=ON \
    -DVIMO_BUILD_TESTS=OFF -DVIMO_BUILD_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target container_fuzzer -j "${VIMO_JOBS:-6}"

corpus="$build/fuzz-corpus"
mkdir -p "$corpus"
n=0
grep -v '^#' "$root/tools/fuzz/seeds.txt" | while read -r line; do
    [ -z "$line" ] && continue
    n=$((n + 1))
    hex="$(printf '%s' "$line" | tr -d ' \t')"
    printf "$(printf '%s' "$hex" | sed 's/../\\x&/g')" > "$corpus/seed-$n"
done

mkdir -p "$build/fuzz-artifacts"
"$build/tools/fuzz/container_fuzzer" -max_total_time="$seconds" -max_len=4096 \
    -artifact_prefix="$build/fuzz-artifacts/" "$@" "$corpus"
