#pragma once
// The one wrapper around the door's run: the carrier-lost ending and the exit code.
#include <functional>

// Runs body, the door's whole run. A hang-up raised anywhere inside it (CarrierLostExit) ends
// here: the sysop's screen names the board being loaded, and the door closes the ordinary way
// without the farewell, so the drop file is written back. Every ending of a caller's session
// then gets its line in the session log. Any other exception, of whatever type, takes the kit's
// error path (ReportError, location 130). Returns the ending's exit code; 0 when body returns.
int RunDoor(const std::function<void()>& body);
