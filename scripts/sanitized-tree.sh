# Sourced by fuzz.sh and sanitize.sh: installs clang 14, libFuzzer and the project's packages if
# missing and configures the one clang tree both use, ${SANITIZE_BUILD_DIR:-build-sanitize} (FUZZ_BUILD_DIR
# is read too): every
# library compiled once with ASan, UBSan and the fuzzer's coverage (-fsanitize=fuzzer-no-link),
# the harnesses linked with libFuzzer, the test programs without it. Both scripts configure it
# with the same options, so the second reuses what the first compiled. Sets $root and $build.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${SANITIZE_BUILD_DIR:-${FUZZ_BUILD_DIR:-$root/build-sanitize}}"

"$root/scripts/install-clang.sh"

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DNORVALK_FUZZ=ON -DNORVALK_WERROR="${NORVALK_WERROR:-OFF}" "${launcher[@]}" >/dev/null
