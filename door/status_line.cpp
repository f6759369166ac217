#include "door/status_line.h"

#include "door/watch.h"

// Interim: the accounting only; the rows themselves come with the status line proper.
void DrawStatusLine() {
  UpdateTimeAccounting();
}
void ToggleStatusLine() {}
