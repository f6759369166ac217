#pragma once
// The local screen of the door's error stops: cleared, a beep, "ERROR!" in blinking white on red
// 8 x 8 letters from row 8, column 20. Callers print their message at row 20, column 20.
void ShowErrorBanner();
