/*
 * Passes settings text straight to ParseGameSettings and checks the two things it gives back, the
 * settings and an error text that is empty on success.
 */
#include "door/game_settings.h"

#include <gtest/gtest.h>

namespace {

TEST(GameSettings, TheBulletinsAreOnInTheirFolderUnlessTheSettingsSayOtherwise) {
  const GameSettingsRead none = ParseGameSettings("");
  EXPECT_TRUE(none.settings.bulletins.on);
  EXPECT_EQ(none.settings.bulletins.folder, "bulletins");

  const GameSettingsRead set =
      ParseGameSettings("bulletins = OFF\nbulletins-folder = /srv/bbs/text/door scores\n");
  EXPECT_EQ(set.error, "");
  EXPECT_FALSE(set.settings.bulletins.on);
  EXPECT_EQ(set.settings.bulletins.folder, "/srv/bbs/text/door scores");
  EXPECT_TRUE(ParseGameSettings("bulletins = on\n").settings.bulletins.on);

  EXPECT_EQ(ParseGameSettings("bulletins = sometimes\n").error,
            "line 1: bulletins = sometimes is not on or off");
  EXPECT_EQ(ParseGameSettings("# none\nbulletins-folder =\n").error,
            "line 2: bulletins-folder needs a folder");
}

}  // namespace
