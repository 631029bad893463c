#!/usr/bin/env bash
# Sets up, builds and runs Quendle on Debian 12.
#   ./quendle.sh run [ARGS...]   install what is missing, build, run `quendle why` (or quendle ARGS)
#   ./quendle.sh test            install what is missing, build, run every test
#   ./quendle.sh build           install what is missing and build
set -euo pipefail
cd "$(dirname "$0")"
here=$(pwd)
build="${QUENDLE_BUILD_DIR:-$here/build}"

# What the build, every test, script and benchmark call: the toolchain and libraries, the X
# server and its tools for the desktop tests, ImageMagick (import, compare, identify), Node.js with
# npm for the MCP client's test, the character maps that localedef builds the tests' locales with,
# faketime (tests/compare_snapshots.sh) and btop (bench/busy_machine.sh).
packages=(cmake ninja-build g++ pkg-config nlohmann-json3-dev libutf8proc-dev
          qt6-base-dev qt6-declarative-dev qt6-declarative-dev-tools libqt6svg6 qml6-module-qtquick qml6-module-qtquick-controls
          qml6-module-qtquick-layouts qml6-module-qtquick-shapes qml6-module-qtquick-window
          qml6-module-qtquick-templates qml6-module-qtqml qml6-module-qtqml-models
          qml6-module-qtqml-workerscript fonts-inter fonts-material-design-icons-iconfont hicolor-icon-theme
          xvfb xauth xdotool xclip trayer x11-utils openbox xterm desktop-file-utils imagemagick
          libgtest-dev libgmock-dev libbenchmark-dev procps locales faketime btop nodejs npm)
# Packages whose command, already on PATH, counts as the package: a Node.js from elsewhere
# (which brings its own npm) stays, instead of Debian's being put over it.
declare -A provides=([nodejs]=node [npm]=npm)

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    [ -n "${provides[$p]:-}" ] && command -v "${provides[$p]}" >/dev/null 2>&1 && continue
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
}

configure_and_build() {
  cmake -S "$here" -B "$build" -G Ninja >/dev/null
  cmake --build "$build"
}

cmd="${1:-run}"
[ $# -gt 0 ] && shift
case "$cmd" in
  run)
    install_missing
    configure_and_build
    if [ $# -eq 0 ]; then set -- why; fi
    exec "$build/quendle" "$@"
    ;;
  test)
    install_missing
    configure_and_build
    for f in tests/*.setup.sh; do [ -e "$f" ] && bash "$f" "$build"; done
    cd "$build"
    ctest --output-on-failure -j"$(nproc)"
    ;;
  build)
    install_missing
    configure_and_build
    ;;
  *)
    echo "usage: $0 run [ARGS...] | test | build" >&2
    exit 2
    ;;
esac
