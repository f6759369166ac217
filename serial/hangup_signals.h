#pragma once
// SIGHUP and SIGTERM mean the caller is gone: they only raise the carrier-drop signal, and wake
// a door blocked in poll through a descriptor the input wait watches.

// Installs the handlers and ignores SIGPIPE (a write to a closed socket is a hang-up, not death)
// and SIGXFSZ (a write past the file-size limit is an error, not death).
void InstallHangupSignals();
// Set by the handlers; stays set. A line reports carrier lost while it is.
bool HangupSignalled();
// Readable once a hang-up signal arrived; -1 before InstallHangupSignals.
int HangupWakeFd();
// A line is open for a caller: from now on the signals never end the process directly.
void NoteRemoteLineInUse();
// For tests: forget an earlier signal.
void ClearHangupSignalled();
