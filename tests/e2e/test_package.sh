#!/usr/bin/env bash
# The build a sysop makes and the package he installs, each from a fresh folder:
#  - a plain configure where GoogleTest cannot be found says the tests are off, is a Release
#    build, and builds the door; the build of the door alone (the README's install block and
#    play.sh build the tanglemat target only) installs whole, manual page included;
#  - scripts/build-deb.sh makes the Debian package (lintian finds no error or warning in it);
#    it holds the door (stripped), the display files, the man page, the documents and samples,
#    the example xinetd and systemd units, under /usr but for its logrotate file in /etc (a
#    conffile), and depends on the libraries the door links and on adduser; its postinst makes
#    the system user tanglemat and the game folder /var/games/tanglemat it owns (run here with
#    the commands it calls stood in for: the machine gets no user), its postrm purge removes
#    the folder; unpacked anywhere, its door runs and finds its own display files.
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
if cmake --build "$work/plain" --target tanglemat -j"$(nproc)" >"$work/plain-build.log" 2>&1; then
  [ -x "$work/plain/tanglemat" ] || fail "no door built"
  [ ! -e "$work/plain/tests" ] || fail "tests were configured without GoogleTest"
  if DESTDIR="$work/installed" cmake --install "$work/plain" --prefix /usr/local \
    >"$work/install.log" 2>&1; then
    for path in bin/tanglemat share/man/man6/tanglemat.6.gz share/doc/tanglemat/changelog.gz \
      share/tanglemat/open.ans; do
      [ -f "$work/installed/usr/local/$path" ] || fail "the door's build alone installs no $path"
    done
  else
    fail "cmake --install after a build of the door alone failed:"
    tail -n 5 "$work/install.log"
  fi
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
  /usr/share/doc/tanglemat/samples/DOOR32.SYS /usr/share/lintian/overrides/tanglemat \
  /usr/share/doc/tanglemat/examples/xinetd-tanglemat-node1 \
  /usr/share/doc/tanglemat/examples/tanglemat-xinetd.sh \
  /usr/share/doc/tanglemat/examples/tanglemat-node1.socket \
  /usr/share/doc/tanglemat/examples/tanglemat-node1@.service \
  /usr/share/doc/tanglemat/examples/logrotate /etc/logrotate.d/tanglemat; do
  grep -qx "$path" "$work/contents" || fail "the package lacks $path"
done
grep -v '^/usr/' "$work/contents" | grep -vxE '/|/etc/|/etc/logrotate.d/|/etc/logrotate.d/tanglemat' \
  >"$work/outside" || true
[ ! -s "$work/outside" ] || fail "the package puts files outside /usr: $(cat "$work/outside")"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tanglemat ] || fail "Package: $(field Package)"
[ "$(field Section)" = games ] || fail "Section: $(field Section)"
depends=$(field Depends)
for lib in libc6 libncursesw6 libtinfo6 libstdc++6 adduser; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done

# The maintainer scripts, with getent, adduser, install and rm stood in for by stubs that log
# their arguments: first a machine without the user, then one that has it and the folder.
dpkg-deb -e "$deb" "$work/control"
[ "$(cat "$work/control/conffiles")" = /etc/logrotate.d/tanglemat ] ||
  fail "conffiles: $(cat "$work/control/conffiles")"
mkdir "$work/stubs"
for cmd in getent adduser install rm; do
  # shellcheck disable=SC2016  # the stub expands $* and $HAS_USER when it runs
  printf '#!/bin/sh\necho "%s $*" >>"%s"\n[ "%s" != getent ] || [ -n "$HAS_USER" ]\n' \
    "$cmd" "$work/calls" "$cmd" >"$work/stubs/$cmd"
  chmod +x "$work/stubs/$cmd"
done
PATH="$work/stubs:$PATH" sh "$work/control/postinst" configure || fail "postinst failed"
expected="getent passwd tanglemat
adduser --system --group --quiet --home /var/games/tanglemat --no-create-home tanglemat"
[ -d /var/games/tanglemat ] ||
  expected+="
install -d -o tanglemat -g tanglemat -m 0750 /var/games/tanglemat"
[ "$(cat "$work/calls")" = "$expected" ] || fail "postinst on a new machine: $(cat "$work/calls")"
: >"$work/calls"
HAS_USER=1 PATH="$work/stubs:$PATH" sh "$work/control/postinst" configure ||
  fail "postinst again failed"
grep -q '^adduser' "$work/calls" && fail "postinst made the user twice: $(cat "$work/calls")"
: >"$work/calls"
PATH="$work/stubs:$PATH" sh "$work/control/postrm" remove || fail "postrm remove failed"
[ ! -s "$work/calls" ] || fail "postrm remove removed: $(cat "$work/calls")"
PATH="$work/stubs:$PATH" sh "$work/control/postrm" purge || fail "postrm purge failed"
[ "$(cat "$work/calls")" = "rm -rf /var/games/tanglemat" ] ||
  fail "postrm purge: $(cat "$work/calls")"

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
