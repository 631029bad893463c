#!/usr/bin/env bash
# Builds the MCPServer::handle fuzzer with clang and runs it for a bounded time (default 60 s).
#   tests/fuzz.sh [SECONDS]
# Installs clang and its fuzzer runtime from Debian when they are missing. The build goes to
# build-fuzz/ (QUENDLE_FUZZ_BUILD_DIR moves it); new corpus entries stay in build-fuzz/fuzz-corpus,
# crashes in build-fuzz/fuzz-*.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
build="${QUENDLE_FUZZ_BUILD_DIR:-$(pwd)/build-fuzz}"
# clang and its runtimes of libFuzzer and the sanitizers (which clang only recommends).
if ! command -v clang++ >/dev/null 2>&1 ||
   [ ! -f "$(clang++ -print-file-name="libclang_rt.fuzzer-$(uname -m).a")" ]; then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends clang libclang-rt-dev
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DQUENDLE_FUZZ=ON -DQUENDLE_FUZZ_SECONDS="$seconds" >/dev/null
cmake --build "$build" -j3 --target fuzz_mcp_handle
# The fuzzer's data folder, removed however the run ends (a crash included).
home="$(mktemp -d "${TMPDIR:-/tmp}/quendle-fuzz-XXXXXX")"
trap 'rm -rf "$home"' EXIT
QUENDLE_FUZZ_HOME="$home" ctest --test-dir "$build" -R '^fuzz_mcp_handle$' --output-on-failure
