#pragma once
// Asks the caller's terminal for its cursor position; an answer means ANSI (ansiMode -1). An
// ANSI terminal is then asked how far one character of three UTF-8 bytes moves its cursor: one
// column means it decodes UTF-8, three a code page. callerInfo.charset and the line get the
// result, unless a setting decided it; where the terminal does not tell, the line's own hint (a
// telnet client's terminal type) does, else CP437.
void DetectAnsi();
