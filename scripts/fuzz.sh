#!/usr/bin/env bash
# Builds every fuzz/*.cpp as a libFuzzer target (clang-14 with AddressSanitizer and
# UndefinedBehaviorSanitizer) into build-fuzz/ and runs each for a bounded time.
#
#   scripts/fuzz.sh [seconds per target, default 60] [target ...]
#
# Seeds come from fuzz/corpus/<target>/ (and, for templates, the delivered data/Template);
# what a run learns is kept in build-fuzz/corpus/<target>/ for the next run. An input that
# crashes, hangs or runs out of memory is written to build-fuzz/artifacts/<target>/ and the
# script ends non-zero. Replay one with: build-fuzz/fuzz/<target> <file>
# Run by hand; it is not part of the ordinary build or the test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
  echo "usage: scripts/fuzz.sh [seconds per target] [target ...]" >&2
  exit 2
fi
shift $(($# > 0 ? 1 : 0))

# The compiler and its fuzzing and sanitizer runtimes, when missing.
scripts/install-deps.sh
missing=()
for p in clang-14 libclang-rt-14-dev; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake -S . -B build-fuzz -G Ninja -DRECEIPT_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" >/dev/null
cmake --build build-fuzz --target fuzz_all

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for source in fuzz/*.cpp; do
    targets+=("$(basename "$source" .cpp)")
  done
fi

# Seed folders beyond fuzz/corpus/<target>/.
declare -A extra_seeds=([fuzz_template]=data/Template)

export QT_QPA_PLATFORM=offscreen
# Qt's and the font libraries' process-long caches are no findings; stacks make findings readable.
export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
# A smaller quarantine of freed memory than AddressSanitizer's 256 MB: the targets free large
# pictures often, and with the default a long run grows towards the 2 GB limit at a third of
# the speed.
export ASAN_OPTIONS="quarantine_size_mb=64${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
failed=()
for target in "${targets[@]}"; do
  corpus=build-fuzz/corpus/$target
  artifacts=build-fuzz/artifacts/$target
  mkdir -p "$corpus" "$artifacts"
  seeds=()
  if [ -d "fuzz/corpus/$target" ]; then seeds+=("fuzz/corpus/$target"); fi
  if [ -n "${extra_seeds[$target]:-}" ]; then seeds+=("${extra_seeds[$target]}"); fi
  options=(-max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048
           -artifact_prefix="$artifacts/" -print_final_stats=1)
  if [ -f "fuzz/$target.dict" ]; then options+=(-dict="fuzz/$target.dict"); fi
  echo "== $target: $seconds s"
  if ! "build-fuzz/fuzz/$target" "${options[@]}" "$corpus" "${seeds[@]}"; then
    failed+=("$target")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "Findings in: ${failed[*]} (inputs under build-fuzz/artifacts/)" >&2
  exit 1
fi
echo "No findings."
