#!/usr/bin/env bash
# Every test, from a fresh Debian 12: installs what is missing, then builds and runs the whole suite
# under AddressSanitizer + UndefinedBehaviorSanitizer, the threaded tests under ThreadSanitizer, and
# the installed and packaged programs (tools/check-install.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh build

# The house rules first: they take a second and fail with the file and line to mend.
tools/check-layers.sh
tools/check-format.sh

export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Qt is not built with the sanitizer: ignore_noninstrumented_modules keeps its own allocations in its
# thread pool out of the reports; tests/tsan.supp lists races inside Qt (never ours).
export TSAN_OPTIONS="suppressions=$(pwd)/tests/tsan.supp:halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1"
jobs=$(nproc)

cmake --preset asan >/dev/null
cmake --build --preset asan
ctest --preset asan -j "$jobs" --timeout 300 | tee build/asan/ctest-output.log

cmake --preset tsan >/dev/null
cmake --build --preset tsan --target plumeo_threaded_tests
ctest --preset tsan -j "$jobs" --timeout 300 | tee build/tsan/ctest-output.log

# The shipped build (release, no sanitizer): install, validate, pack the .deb, run what it unpacks.
tools/check-install.sh

# Where the suite's time goes: the 10 slowest tests of both runs, from ctest's own lines.
echo "The 10 slowest tests (seconds, ASan and TSan runs):"
grep -hE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: ' build/asan/ctest-output.log build/tsan/ctest-output.log |
  sed -E 's/^.*Test +#[0-9]+: ([^ ]+) .* ([0-9.]+) sec$/\2 \1/' | sort -rn | head -n 10 || true
