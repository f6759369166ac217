/*
 * Prepares the local console for an error stop and leaves the message text to the caller.
 */
#include "door/error_screen.h"

#include "door/big_text.h"
#include "door/services.h"

void ShowErrorBanner() {
  LocalConsole& console = Console();
  console.ClearRows(1, 23, 0x07);
  console.SetCursor(1, 1);
  console.Beep();
  BigText("ERROR!", "#", 8, 20, 207);  // 207: blinking white (15) on red (4)
}
