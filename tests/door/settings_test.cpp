/*
 * Feeds ReadEnvironmentSettings a made-up environment and checks which entries reach the named
 * fields, the COM line list and the PCBoard list. Wanted names are mixed with near misses, so the
 * sizes of the two lists matter as much as the values found in them.
 */
#include "door/settings.h"

#include <gtest/gtest.h>

namespace {

TEST(SettingsTest, TheDoorsOwnNamesAreReadAndNothingElse) {
  const char* const environment[] = {"TANGLEMAT_CONSOLE=/dev/pts/3",
                                     "TANGLEMAT_OWN_TERMINAL=sysop",
                                     "TANGLEMAT_CHARSET=utf8",
                                     "TANGLEMAT_NODES=/run/nodes",
                                     "TANGLEMAT_DATA=/opt/data",
                                     "TANGLEMAT_UNSHARED_LOCKS=allow",
                                     "TANGLEMAT_COM1=fd:0",
                                     "TANGLEMAT_COM12=",
                                     "TANGLEMAT_COMX=stdio",  // not a port's
                                     "TANGLEMAT_COM=stdio",
                                     "PCBNODE=3",
                                     "IRQ=5",
                                     "HOME=/root",
                                     "TANGLEMAT_NODES=/second",  // getenv reads the first
                                     "NOEQUALS",
                                     nullptr};
  const Settings s = ReadEnvironmentSettings(environment);
  EXPECT_EQ(s.console, "/dev/pts/3");
  EXPECT_EQ(s.ownTerminal, "sysop");
  EXPECT_EQ(s.charset, "utf8");
  EXPECT_EQ(s.nodesFolder, "/run/nodes");
  EXPECT_EQ(s.dataFolder, "/opt/data");
  EXPECT_EQ(s.unsharedLocks, "allow");
  // COM1 and COM12 make the two; COMX and COM carry no port number and must not be counted.
  EXPECT_EQ(s.comLines.size(), 2u);
  EXPECT_STREQ(s.ComLine("TANGLEMAT_COM1"), "fd:0");
  EXPECT_STREQ(s.ComLine("TANGLEMAT_COM12"), "");  // set empty is kept: the line's rule decides
  // Null means the variable was not set, which keeps it apart from COM12's empty string.
  EXPECT_EQ(s.ComLine("TANGLEMAT_COM2"), nullptr);
  EXPECT_EQ(s.Pcboard("PCBNODE"), "3");
  EXPECT_EQ(s.Pcboard("IRQ"), "5");
  // Pcboard answers an absent name with an empty string, not with null as ComLine does.
  EXPECT_EQ(s.Pcboard("PCBDIR"), "");
  EXPECT_EQ(s.pcboard.size(), 2u);

  const Settings none = ReadEnvironmentSettings(nullptr);
  EXPECT_TRUE(none.console.empty() && none.comLines.empty() && none.pcboard.empty());
}

}  // namespace
