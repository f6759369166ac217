/*
 * Checks the text table NodeListing makes from a list of NodeInfo, comparing whole strings so that
 * column widths and line ends count too.
 */
#include "door/node_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

NodeInfo Playing(const std::string& label, const std::string& name, int left,
                 const std::string& login, const std::string& doing,
                 const std::string& charset = "") {
  NodeInfo n;
  n.label = label;
  n.answered = true;
  n.session = {label, name, left, login, doing, charset};
  return n;
}

TEST(NodeListingTest, OneLinePerNodeOrOneSayingThereIsNone) {
  EXPECT_EQ(NodeListing({}), "No node is in a session.\n");

  // answered keeps its default here, so the row shows the refusal in brackets instead of session
  // columns.
  NodeInfo busy;
  busy.label = "5";
  busy.refusal = "no answer (the door is busy)";
  // The CP437 byte 0x82 comes out as a two-byte UTF-8 é but is padded as one character, so the
  // minutes stay aligned.
  const std::string listing =
      NodeListing({Playing("1", "JOHN DOE", 58, "09:00", "main menu"),
                   Playing("1-2", "Ren\x82 Blanc", 7, "10:15", "match against The Bullet"), busy});
  EXPECT_EQ(listing,
            "Node  Caller                     Left  In     Doing\n"
            "1     JOHN DOE                     58  09:00  main menu\n"
            "1-2   Ren\u00e9 Blanc                    7  10:15  match against The Bullet\n"
            "5     (no answer (the door is busy))\n");
}

TEST(NodeListingTest, TheCharacterSetHasAColumnWhenADoorTellsIt) {
  // One node with a charset adds the column for both; BOB has neither charset nor activity, and
  // his row ends at 08:30 without trailing blanks.
  const std::string listing = NodeListing({Playing("2", "ANN", 30, "08:00", "scoreboards", "utf8"),
                                           Playing("3", "BOB", 999, "08:30", "")});
  EXPECT_EQ(listing,
            "Node  Caller                     Left  In     Chars  Doing\n"
            "2     ANN                          30  08:00  utf8   scoreboards\n"
            "3     BOB                         999  08:30\n");
}

}  // namespace
