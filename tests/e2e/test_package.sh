#!/usr/bin/env bash
# The build a sysop makes and the package he installs, each from a fresh folder:
#  - a plain configure where GoogleTest cannot be found says the tests are off, is a Release
#    build, and builds the door;
#  - scripts/build-deb.sh makes the Debian package (lintian finds no error or warning in it);
#    it holds the door (stripped), the display files, the man page, the documents and samples,
#    under /usr only, and depends on the libraries the door links; unpacked anywhere, its door
#    runs and finds its own display files.
# Usage: test_package <tanglemat> <build dir>
set -euo pipefail
source_dir=${TANGLEMAT_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
work=$(mktemp -d "${TMPDIR:-/tmp}/tanglemat-package-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# A machine without GoogleTest.
cmake -S "$source_dir" -B "$work/plain" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >"$work/plain.log"
grep -q "Tests are off" "$work/plain.log" || fail "the configure does not say the tests are off"
grep -q "^CMAKE_BUILD_TYPE:STRING=Release$" "$work/plain/CMakeCache.txt" ||
  fail "a plain configure is not a Release build"
if cmake --build "$work/plain" -j"$(nproc)" >"$work/plain-build.log" 2>&1; then
  [ -x "$work/plain/tanglemat" ] || fail "no door built"
  [ ! -e "$work/plain/tests" ] || fail "tests were configured without GoogleTest"
else
  fail "the build without GoogleTest failed:"
  tail -n 20 "$work/plain-build.log"
fi

# The Debian package.
if ! deb=$("$source_dir/scripts/build-deb.sh" "$work/deb" 2>"$work/deb.log" | tail -n 1); then
  fail "build-deb.sh failed (lintian's findings last):"
  tail -n 20 "$work/deb.log"
  exit 1
fi
dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|' >"$work/contents"
for path in /usr/bin/tanglemat /usr/share/tanglemat/open.ans /usr/share/tanglemat/open.asc \
  /usr/share/tanglemat/instruct.ans /usr/share/tanglemat/instruct.asc \
  /usr/share/man/man6/tanglemat.6.gz /usr/share/doc/tanglemat/copyright \
  /usr/share/doc/tanglemat/changelog.gz /usr/share/doc/tanglemat/README.md \
  /usr/share/doc/tanglemat/docs/boards/synchronet.md /usr/share/doc/tanglemat/samples/node1.cfg \
  /usr/share/doc/tanglemat/samples/DOOR32.SYS /usr/share/lintian/overrides/tanglemat; do
  grep -qx "$path" "$work/contents" || fail "the package lacks $path"
done
grep -v '^/usr/' "$work/contents" | grep -vx '/' >"$work/outside" || true
[ ! -s "$work/outside" ] || fail "the package puts files outside /usr: $(cat "$work/outside")"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tanglemat ] || fail "Package: $(field Package)"
[ "$(field Section)" = games ] || fail "Section: $(field Section)"
depends=$(field Depends)
for lib in libc6 libncursesw6 libtinfo6 libstdc++6; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done

dpkg-deb -x "$deb" "$work/root"
door="$work/root/usr/bin/tanglemat"
file "$door" | grep -q ", stripped" || fail "the door is not stripped: $(file "$door")"
! ldd "$door" | grep -q "not found" || fail "a library the door needs is missing"
version=$("$door" --version)
[ "$version" = "tanglemat $(field Version)" ] || fail "--version says '$version'"
# The unpacked door, for a caller on its standard I/O in a game folder with no display files of
# its own: he sees the packaged title, and his hang-up ends the session with its log line.
/usr/bin/python3 - "$door" "$(dirname "$0")" <<'PY' || fail "the packaged door's session"
import os, sys
sys.path.insert(0, sys.argv[2])
from pyte_caller import Session
s = Session(sys.argv[1], "stdio", display_files=False, env={"TANGLEMAT_DATA": ""})
try:
    assert s.expect(") to Continue", seconds=15), "no title:\n" + s.screen()
    assert "Q U I L L M O O R ' S" in s.screen(), "not the packaged title:\n" + s.screen()
    s.close_line()
    assert s.wait_exit(5) == 0, "no exit 0 after the hang-up"
    log = open(os.path.join(s.dir, "tanglemat.log")).read()
    assert " end=hang-up\n" in log, log
finally:
    s.close()
PY

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all passed ($(basename "$deb"), $(stat -c %s "$deb") bytes)"
