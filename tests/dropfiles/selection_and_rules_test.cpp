/*
 * Pins the drop-file selection table and the small text and number readers beneath it. The
 * selection tests go from path to row, from row back to its own name, and from kind to its exit
 * behaviour, so a reordered or altered row shows up in at least one of them. The remaining tests
 * feed short literals to the parsing helpers, mostly at the edges: empty, short or out-of-range
 * input.
 */
#include <gtest/gtest.h>

#include "dropfiles/formats.h"
#include "dropfiles/read_rules.h"
#include "dropfiles/text_lines.h"
#include "platform/number_text.h"

namespace {

TEST(SelectFormat, ByTheEndOfTheUpperCasedPathInOrder) {
  using K = DropFileKind;
  // Matching is case-sensitive, so callers upper-case the path first. MYDOOR.SYS counts as
  // DOOR.SYS because only the end is compared, yet DORINFO as a directory name selects nothing.
  const std::vector<std::pair<std::string, DropFileKind>> cases = {
      {"C:\\PCB\\PCBOARD.SYS", K::PcboardSys},  {"C:\\PCB\\USERS.SYS", K::UsersSys},
      {"/BBS/NODE1/DOOR.SYS", K::DoorSys},      {"C:\\BBS\\MYDOOR.SYS", K::DoorSys},
      {"C:\\WC\\CALLINFO.BBS", K::CallinfoBbs}, {UpperCase("c:\\bbs\\dorinfo2.def"), K::DorinfoDef},
      {"DORINFO.DEF", K::DorinfoDef},           {"C:\\DORINFO1.DE", K::DorinfoDef},
      {"C:\\SF\\SFDOORS.DAT", K::SfdoorsDat},   {"C:\\BBS\\USERINFO.DAT", K::UserinfoDat},
      {"C:\\GT\\GTUSER.BBS", K::GtuserBbs},     {"C:\\TRI\\TRIBBS.SYS", K::TribbsSys},
      {"/BBS/TEMP/DOOR32.SYS", K::Door32Sys},   {"C:\\BBS\\CHAIN.TXT", K::None},
      {"c:\\bbs\\door.sys", K::None},           {"", K::None},
      {"C:\\DORINFO\\BBS\\X.DEF", K::None},
  };
  for (const auto& [path, kind] : cases) {
    const DropFileFormat* format = SelectFormat(path);
    EXPECT_EQ(format != nullptr ? format->kind : K::None, kind) << path;
  }
}

// A row placed after one whose rule takes its name would never be selected.
TEST(SelectFormat, EveryRowIsSelectedByItsOwnName) {
  for (const DropFileFormat& format : DropFileFormats()) {
    // Compares addresses, so the loop must bind by reference; a copied row would never match.
    EXPECT_EQ(SelectFormat(std::string("C:\\BBS\\") + format.fileName), &format) << format.fileName;
    EXPECT_EQ(FormatOf(format.kind), &format) << format.fileName;
  }
}

// Each kind's row: written back at exit or not, and the location code of its faults.
TEST(SelectFormat, WhatEachKindDoesAtExit) {
  auto writtenBack = [](int kind) {
    const DropFileFormat* format = FormatOf(static_cast<DropFileKind>(kind));
    return format != nullptr && format->WrittenBack();
  };
  // Dereferences without a null check, unlike writtenBack, so pass only kinds that have a row.
  auto location = [](int kind) { return FormatOf(static_cast<DropFileKind>(kind))->location; };
  for (int kind : {1, 2, 3, 4, 6, 7, 8, 10}) EXPECT_TRUE(writtenBack(kind)) << kind;
  for (int kind : {0, 5, 9, 11}) EXPECT_FALSE(writtenBack(kind)) << kind;
  EXPECT_FALSE(FormatOf(DropFileKind::GtuserBbs)->WrittenBack());
  EXPECT_FALSE(FormatOf(DropFileKind::Door32Sys)->WrittenBack());
  EXPECT_EQ(location(4), 20);
  EXPECT_EQ(location(3), 30);
  EXPECT_EQ(location(6), 40);
  EXPECT_EQ(location(9), 45);
  EXPECT_EQ(location(1), 50);
  EXPECT_EQ(location(10), 73);
  EXPECT_EQ(location(8), 75);
  EXPECT_EQ(location(7), 120);
}

TEST(ReadRules, PortTextsAndLoginMinutes) {
  EXPECT_EQ(PortFromText("COM1:").comPort, 1);
  EXPECT_FALSE(PortFromText("COM1:").local);
  EXPECT_EQ(PortFromText("COM15").comPort, 15);
  // COM0 and COM16 fall just outside the accepted ports, and text without a usable number also
  // means local.
  for (const char* local : {"COM0:", "COM0", "COM16", "", "CO", "COMX"}) {
    EXPECT_TRUE(PortFromText(local).local) << local;
  }
  EXPECT_EQ(LoginMinuteOf("10:20"), 620);
  // A one-digit hour works: 9 * 60 + 5 = 545.
  EXPECT_EQ(LoginMinuteOf("9:05"), 545);
  EXPECT_EQ(LoginMinuteOf(""), 0);
  EXPECT_EQ(LoginMinuteOf("xx:yy"), 0);
}

TEST(ReadRules, BinaryTextFieldsLoseNulsAndBlanks) {
  // The explicit length 11 keeps the embedded NULs; without it the string would end at the first
  // one and be empty.
  const std::string record("\0 JOHN\0\0  X", 11);
  EXPECT_EQ(RecordText(record, 0, 9), "JOHN");
  EXPECT_EQ(RecordText(record, 6, 100), "X");  // cut at the end of the record
  // Only one byte remains at offset 10, so the missing high byte counts as zero.
  EXPECT_EQ(RecordInt16(record, 10), 'X');
  EXPECT_EQ(RecordInt16(record, 50), 0);
}

TEST(ReadRules, NamesJoinedWithoutATrailingBlank) {
  EXPECT_EQ(JoinName("JOHN", "SMITH"), "JOHN SMITH");
  EXPECT_EQ(JoinName("ZORRO", ""), "ZORRO");
  EXPECT_EQ(JoinName("ZORRO", " "), "ZORRO");
}

TEST(TextLines, TheFirstLinesOnly) {
  // CR LF, a lone LF and a lone CR each end one line; the limit of 3 drops "d".
  EXPECT_EQ(SplitLines("a\r\nb\nc\rd", 3), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(SplitLines("a\r\n\r\nb", 10), (std::vector<std::string>{"a", "", "b"}));
  // The 0x1A byte does not become part of the line.
  EXPECT_EQ(SplitLines("a\x1A", 10), (std::vector<std::string>{"a"}));
}

}  // namespace
