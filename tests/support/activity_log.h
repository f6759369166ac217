#pragma once
// A keyboard that notes what the door says the caller is doing (as `tanglemat --nodes` shows it)
// each time the door looks for a key, and hands the keys on from the keyboard it wraps.
#include <string>
#include <vector>

#include "door/session.h"
#include "platform/terminal.h"

class ActivityLog final : public Keyboard {
 public:
  explicit ActivityLog(Keyboard& keys) : keys_(keys) {}
  int ReadKey() override {
    if (seen.empty() || seen.back() != doorSession.node.activity)
      seen.push_back(doorSession.node.activity);
    return keys_.ReadKey();
  }
  int PollFd() const override { return -1; }
  std::vector<std::string> seen;  // each activity once, in turn

 private:
  Keyboard& keys_;
};
