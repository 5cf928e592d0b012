#!/usr/bin/env bash
# Builds the tests with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/ (a
# second build folder beside build/, benchmarks left out) and runs every test there. A memory
# fault, leak or undefined behaviour in our code fails the test that reached it.
set -euo pipefail
cd "$(dirname "$0")/.."
# Paths inside the checkout are cached relative to it: another clone reuses the compiler cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(pwd)}"
./scripts/install-deps.sh
# -O1 and line tables only (-g1) keep the build and the run short; reports still name the
# file and line.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DRECEIPT_SANITIZE=ON -DRECEIPT_BUILD_BENCH=OFF \
  >/dev/null
cmake --build build-asan
# intercept_tls_get_addr=0: the leak checker's walk of dynamically allocated thread-local storage
# crashes ("Tracer caught signal 11") at the exit of a process that rendered a PDF and then printed
# through Qt's CUPS plugin (GCC 12's libasan with Debian 12's glibc). Without the interception
# such storage is simply not taken as a root, which can only add leak reports, never hide one.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1:strict_string_checks=1:intercept_tls_get_addr=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
cd build-asan
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2 "$@"
