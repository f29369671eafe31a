#!/usr/bin/env bash
# Builds the container fuzzer with clang (ASan + UBSan) and runs it for a
# bounded time, seeded with the hand-written vectors of the tests. The build
# leaves the JUCE layers out: the fuzzer needs the stack alone.
# Usage: scripts/fuzz.sh [seconds=60] [extra libFuzzer flags...]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
vimo_sanitizer_options
build="${VIMO_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${1:-60}"
shift || true

CC=clang CXX=clang++ vimo_configure "$build" -DVIMO_FUZZ=ON "${vimo_without_juce[@]}" \
    -DVIMO_BUILD_TESTS=OFF -DVIMO_BUILD_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
vimo_build "$build" --target container_fuzzer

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
