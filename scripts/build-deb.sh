#!/usr/bin/env bash
# Makes the Debian package the Debian way: a build in build-deb/ (or the folder given) with the
# distribution's build flags from dpkg-buildflags (hardening included), for /usr, packed by cpack
# with its library dependencies found by dpkg-shlibdeps, then checked by lintian. Prints the
# package's path last. Usage: scripts/build-deb.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-deb}
scripts/install-deps.sh package
# All of the hardening: a door faces callers from anywhere.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"
# Given as cache settings, so a folder configured before takes them too.
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DBUILD_TESTING=OFF -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$dir" -j"$(nproc)" >/dev/null
rm -f "$dir"/tanglemat_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
deb=$(ls "$dir"/tanglemat_*.deb)
# Warnings left on purpose are explained in packaging/lintian-overrides.
lintian --fail-on error,warning "$deb" >&2
echo "$deb"
