#!/usr/bin/env bash
# Installs every Debian package the project builds, tests and runs with.
# This is the one place packages are named; it skips what is already installed.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config
  # the linker of GCC's builds (gold, part of binutils, where it is missing)
  mold
  # libFuzzer targets (make fuzz); their coverage (make fuzz-coverage: llvm-profdata, llvm-cov,
  # and python3 for the report)
  clang llvm python3
  # the source format (make format, checked by make test)
  clang-format
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # a QR-code reader that scans the QR widget's images back in its tests
  libzbar-dev
  # virtual display and software OpenGL for window and GL tests
  xvfb xauth libgl1-mesa-dri libglx-mesa0 mesa-utils
  # scripting, resources, compression, crypto
  libluajit-5.1-dev libphysfs-dev libssl-dev zlib1g-dev liblzma-dev libarchive-dev uuid-dev
  # images (JPEG through libjpeg-turbo), fonts, OpenGL and the X11 window
  libpng-dev libjpeg62-turbo-dev libstb-dev libfreetype-dev libglew-dev libgl-dev libx11-dev libxcursor-dev libxtst-dev libxrender-dev
  # the TrueType face the shipped work directory's greeting is drawn with
  fonts-dejavu-core
  # sound
  libopenal-dev libvorbis-dev
  # networking, JSON, web
  libasio-dev libcpp-httplib-dev nlohmann-json3-dev libwebsocketpp-dev
  # brotli: g_http's decoder of compressed answers, and the web tests' encoder of them
  libbrotli-dev
  # logging, formatting, containers, settings, text
  libspdlog-dev libfmt-dev libabsl-dev libinih-dev libutfcpp-dev libqrcodegencpp-dev libre2-dev
  # asset catalogues
  libprotobuf-dev protobuf-compiler
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
