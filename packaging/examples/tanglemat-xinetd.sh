#!/bin/sh
# xinetd runs this as  tanglemat-xinetd.sh NODE  with the caller's socket on 0, 1 and 2; the
# door's error lines go to a file, not to the caller. Copy it into the game folder, executable,
# beside node<NODE>.cfg (docs/boards/any-board.md: its drop file says descriptor 0 is the line).
cd /var/games/tanglemat || exit 1
exec tanglemat "node$1.cfg" 2>>stderr.log
