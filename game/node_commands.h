#pragma once
// The sysop's commands for the running nodes: `tanglemat --nodes` lists them, `tanglemat
// --watch N` shows node N's console on this terminal.
#include <iosfwd>
#include <string>
#include <vector>

#include "door/node_sockets.h"

// The exit codes of --nodes and --watch; out gets what they say, err their faults.
int ListNodes(std::ostream& out, std::ostream& err);
int WatchNodeCommand(const std::string& node, std::ostream& out, std::ostream& err);
// The --nodes listing: a heading and one line per node, or the line saying there is none.
// UTF-8, for the sysop's terminal.
std::string NodeListing(const std::vector<NodeInfo>& nodes);
