#include <gtest/gtest.h>

#include "dropfiles/dropfile_kind.h"
#include "dropfiles/read_rules.h"
#include "dropfiles/text_lines.h"
#include "platform/number_text.h"

namespace {

TEST(DropFileKindOf, ByTheEndOfTheUpperCasedPathInOrder) {
  const std::vector<std::pair<std::string, int16_t>> cases = {
      {"C:\\PCB\\PCBOARD.SYS", 1},
      {"C:\\PCB\\USERS.SYS", 2},
      {"/BBS/NODE1/DOOR.SYS", 3},
      {"C:\\BBS\\MYDOOR.SYS", 3},
      {"C:\\WC\\CALLINFO.BBS", 4},
      {UpperCase("c:\\bbs\\dorinfo2.def"), 6},
      {"DORINFO.DEF", 6},
      {"C:\\DORINFO1.DE", 6},
      {"C:\\SF\\SFDOORS.DAT", 7},
      {"C:\\BBS\\USERINFO.DAT", 8},
      {"C:\\GT\\GTUSER.BBS", 9},
      {"C:\\TRI\\TRIBBS.SYS", 10},
      {"/BBS/TEMP/DOOR32.SYS", 11},
      {"C:\\BBS\\CHAIN.TXT", 0},
      {"c:\\bbs\\door.sys", 0},
      {"", 0},
      {"C:\\DORINFO\\BBS\\X.DEF", 0},
  };
  for (const auto& [path, kind] : cases) EXPECT_EQ(DropFileKindOf(path), kind) << path;
}

TEST(DropFileKindOf, WhatEachKindDoesAtExit) {
  for (int16_t kind : {1, 2, 3, 4, 6, 7, 8, 10}) EXPECT_TRUE(WrittenBackAtExit(kind)) << kind;
  for (int16_t kind : {0, 5, 9, 11}) EXPECT_FALSE(WrittenBackAtExit(kind)) << kind;
  EXPECT_TRUE(ReadOnlyKind(9));
  EXPECT_TRUE(ReadOnlyKind(11));
  EXPECT_EQ(LocationCodeOf(4), 20);
  EXPECT_EQ(LocationCodeOf(3), 30);
  EXPECT_EQ(LocationCodeOf(6), 40);
  EXPECT_EQ(LocationCodeOf(9), 45);
  EXPECT_EQ(LocationCodeOf(1), 50);
  EXPECT_EQ(LocationCodeOf(10), 73);
  EXPECT_EQ(LocationCodeOf(8), 75);
  EXPECT_EQ(LocationCodeOf(7), 120);
}

TEST(ReadRules, PortTextsAndLoginMinutes) {
  EXPECT_EQ(PortFromText("COM1:").comPort, 1);
  EXPECT_FALSE(PortFromText("COM1:").local);
  EXPECT_EQ(PortFromText("COM15").comPort, 15);
  for (const char* local : {"COM0:", "COM0", "COM16", "", "CO", "COMX"}) {
    EXPECT_TRUE(PortFromText(local).local) << local;
  }
  EXPECT_EQ(LoginMinuteOf("10:20"), 620);
  EXPECT_EQ(LoginMinuteOf("9:05"), 545);
  EXPECT_EQ(LoginMinuteOf(""), 0);
  EXPECT_EQ(LoginMinuteOf("xx:yy"), 0);
}

TEST(ReadRules, BinaryTextFieldsLoseNulsAndBlanks) {
  const std::string record("\0 JOHN\0\0  X", 11);
  EXPECT_EQ(RecordText(record, 0, 9), "JOHN");
  EXPECT_EQ(RecordText(record, 6, 100), "X");  // cut at the end of the record
  EXPECT_EQ(RecordInt16(record, 10), 'X');
  EXPECT_EQ(RecordInt16(record, 50), 0);
}

TEST(ReadRules, NamesJoinedWithoutATrailingBlank) {
  EXPECT_EQ(JoinName("JOHN", "SMITH"), "JOHN SMITH");
  EXPECT_EQ(JoinName("ZORRO", ""), "ZORRO");
  EXPECT_EQ(JoinName("ZORRO", " "), "ZORRO");
}

TEST(TextLines, TheFirstLinesOnly) {
  EXPECT_EQ(SplitLines("a\r\nb\nc\rd", 3), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(SplitLines("a\r\n\r\nb", 10), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(SplitLines("a\x1A", 10), (std::vector<std::string>{"a"}));
}

}  // namespace
