#pragma once
// F10: the sysop's chat with the caller, until the sysop presses Escape; the time it took is
// taken off the caller's.
void RunSysopChat();
