#!/usr/bin/env bash
# Installs the Debian packages Zyndra needs to build, run and test.
# Idempotent: packages already present are not touched, and apt is only called when something is missing.
set -euo pipefail

packages=(
  # toolchain
  g++ cmake ninja-build pkg-config
  # window, GL loader, software GL, text, PNG
  libglfw3-dev libepoxy-dev libgl1-mesa-dri libfreetype-dev libstb-dev
  # audio: mixing, voices and effects; decoding and writing sound files
  libopenal-dev libsndfile1-dev
  # practice at another rate: the music stretched in time with its pitch kept
  libsoundtouch-dev
  # JSON for the presence protocol (header only)
  rapidjson-dev
  # zip archives: importing .osz song sets
  libzip-dev
  # the database of plays (SQLite), and the MD5 digests that name a map in it
  libsqlite3-dev nettle-dev
  # replay files, packed with zstd
  libzstd-dev
  # the settings file (TOML)
  libtomlplusplus-dev
  # the gamepad, with rumble
  libsdl2-dev
  # art rendered from SVG at build time, fonts copied from Debian's font packages
  librsvg2-bin fonts-roboto-unhinted
  # tests and benchmarks
  libgtest-dev libbenchmark-dev
  # the beatmap fuzzer: clang with libFuzzer and the sanitizer runtimes
  clang libclang-rt-14-dev
  # headless display, input injection and screenshots for the tests and ./run.sh without a display
  xvfb xauth libx11-dev libxtst-dev libxdamage-dev xdotool x11-apps imagemagick
  # the screenshot tool packs the sets of its library shot as .osz archives
  zip
  # the Debian package and the checks of what is installed: its libraries' packages (dpkg-shlibdeps), the
  # desktop entry's and the metainfo's validators, lintian
  dpkg-dev desktop-file-utils appstream lintian
  # the autoplayer that plays a song from outside in the end-to-end tests
  python3
  # setpriv, to run the game as an unprivileged user in the read-only folder test
  util-linux
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "Installing Debian packages: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
