#!/usr/bin/env bash
# Builds the Debian package of Zyndra (build-package/zyndra_<version>_<arch>.deb) with CPack: a release
# build installed under /usr, its library dependencies found by dpkg-shlibdeps, the fonts linked from
# Debian's font package (a dependency) rather than copied.
# Usage: tools/package.sh   (prints the package's path)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${ZYNDRA_PACKAGE_DIR:-build-package}
# Debian keeps games in /usr/games.
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZYNDRA_BUILD_TESTS=OFF -DZYNDRA_BUILD_BENCHMARKS=OFF \
  -DCMAKE_INSTALL_BINDIR=games >/dev/null
cmake --build "$dir" --parallel "$(nproc)" >/dev/null
cd "$dir"
cpack -G DEB >/dev/null
ls "$PWD"/zyndra_*.deb
