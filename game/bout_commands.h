#pragma once
// The sysop's commands on the bout log: --bouts lists the newest bouts, --replay N plays one on
// the sysop's terminal (the watcher's renderer) or, with --plain, as text on standard output.
#include <iosfwd>
#include <string>

inline constexpr int kBoutsListed = 20;

int ListBouts(std::ostream& out, std::ostream& err);
// number: the bout's number in the --bouts listing, 1 the newest.
int ReplayBoutCommand(const std::string& number, bool plain, std::ostream& out, std::ostream& err);
