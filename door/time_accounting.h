#pragma once
// The caller's minutes used and left, from the clock, the login minute and the sysop's changes.
void UpdateTimeAccounting();
