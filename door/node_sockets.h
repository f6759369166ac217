#pragma once
// The folder of the nodes' sockets and the names in it: each running door listens on
// <folder>/<label>@<host>.sock, the label being its node number ("1") and the host the machine
// it runs on, since boards on several machines may share one game folder and a socket works
// only on the machine that made it. Some drop files give every node the same number
// (DORINFO1.DEF is node 1 on boards that write one name for all), so a door never takes the
// live socket of another: the second door on node 1 is "1-2", the third "1-3", and
// `tanglemat --watch 1-2` reaches it. Older doors named theirs <label>.sock, with no host;
// those are still listed and watched, and left where they are.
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
// This machine's socket for label; OldNodeSocketPath is the name without a host.
std::string NodeSocketPath(const std::string& folder, std::string_view label);
std::string OldNodeSocketPath(const std::string& folder, std::string_view label);

struct ClaimedSocket {
  int fd = -1;  // listening; -1 when no name could be had (errno says why, and so does failure)
  std::string label, path;
  std::string failure;
};
// Makes the folder (mode 0700) when it is missing and listens on the node's first free name.
// A socket of this machine's that nobody listens on any more (its door was killed) is removed
// and its name taken. A folder others may reach (a symbolic link, another user's, one open to
// others) is refused: a door there could be impersonated.
ClaimedSocket ClaimNodeSocket(const std::string& folder, int node);

// A connection to the door at label, -1 with errno: ENOENT (no such node), ECONNREFUSED (the
// socket of a door that has gone), EPERM (the one serving it is neither this user nor root;
// the connection was closed before anything was read or sent). path gets the socket's name.
int ConnectNode(const std::string& folder, std::string_view label, std::string* path = nullptr,
                int64_t* peerUid = nullptr);
// The other machines whose doors have a socket for label in folder (none when it cannot be
// read).
std::vector<std::string> HostsOfLabel(const std::string& folder, std::string_view label);

struct NodeInfo {
  std::string label;
  int node = 0;
  // The door described its session; otherwise refusal holds why not (no answer in time: the
  // door is busy, as in the sysop's own shell at the node; another user's socket). A node
  // listed is in a session unless it is untrusted or unknown.
  bool answered = false;
  std::string refusal;
  node_protocol::NodeDescription session;
  // Another machine's door: its socket cannot be reached from here. host names the machine.
  bool elsewhere = false;
  std::string host;
  // Served by a user who is neither this one nor root: not asked, and not counted.
  bool untrusted = false;
  // An older door's socket that nobody listens on: gone, or on another machine; left alone.
  bool unknown = false;
};
// The nodes in a session, in node order, with the sockets that are not worth asking; this
// machine's stale sockets found on the way are removed. Each door is asked at once and given
// answerMillis to answer. No folder: no node. A folder that cannot be read or that others may
// reach throws FileFault, as then no one can tell.
std::vector<NodeInfo> LiveNodes(const std::string& folder, int answerMillis = 2000);
// The nodes of LiveNodes that hold a session: neither untrusted nor unknown.
int CountInSession(const std::vector<NodeInfo>& nodes);
