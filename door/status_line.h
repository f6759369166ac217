#pragma once
// The sysop's two status rows (24 and 25 of the local console); nothing of it reaches the caller.
void DrawStatusLine();    // time accounting first, then the caller line when the display is on
void ToggleStatusLine();  // caller line <-> help line
