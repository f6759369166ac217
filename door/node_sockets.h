#pragma once
// The folder of the nodes' sockets and the names in it: each running door listens on
// <folder>/<label>.sock, the label being its node number ("1"). Some drop files give every
// node the same number (DORINFO1.DEF is node 1 on boards that write one name for all), so a
// door never takes the live socket of another: the second door on node 1 is "1-2", the third
// "1-3", and `tanglemat --watch 1-2` reaches it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "door/node_protocol.h"

// TANGLEMAT_NODES when set, else "nodes" in the game folder (the working directory, beside
// player.dat).
std::string NodesFolder();
// "1" for the first door on node 1, "1-2" for the second; ValidNodeLabel accepts only these
// forms, so a label never names a path outside the folder.
std::string NodeLabel(int node, int instance);
bool ValidNodeLabel(std::string_view label);
std::string NodeSocketPath(const std::string& folder, std::string_view label);

struct ClaimedSocket {
  int fd = -1;  // listening; -1 when no name could be had (errno says why)
  std::string label, path;
};
// Makes the folder (mode 0700) when it is missing and listens on the node's first free name.
// A socket nobody listens on any more (its door was killed) is removed and its name taken.
ClaimedSocket ClaimNodeSocket(const std::string& folder, int node);

// A connection to the door at label, -1 with errno (ENOENT: no such node, ECONNREFUSED: the
// socket of a door that has gone).
int ConnectNode(const std::string& folder, std::string_view label);

struct NodeInfo {
  std::string label;
  int node = 0;
  // The door described its session; otherwise refusal holds why not (another user's door, or
  // no answer in time: the door is busy, as in the sysop's own shell at the node). A node
  // listed is in a session either way.
  bool answered = false;
  std::string refusal;
  node_protocol::NodeDescription session;
};
// The nodes in a session, in node order; stale sockets found on the way are removed. Each door
// is asked at once and given answerMillis to answer. No folder: no node. A folder that cannot
// be read throws FileFault, as then no one can tell.
std::vector<NodeInfo> LiveNodes(const std::string& folder, int answerMillis = 2000);
