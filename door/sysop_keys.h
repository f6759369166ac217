#pragma once
// The sysop's hot keys on the local keyboard, used by the input loop.

// Applies one local key code; true when the interrupted input must return at once (Escape
// during a chat).
bool ApplySysopKey(int keyCode);
void RunSysopShell();       // F5
void ToggleLocalDisplay();  // F9
void RunSysopChat();        // F10
