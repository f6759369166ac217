#include "door/node_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/watcher_end.h"

namespace {

using namespace node_protocol;

std::string E(const std::string& afterEsc) {
  return "\x1b" + afterEsc;
}

TEST(NodeProtocolTest, MessagesComeOutWholeWhateverPiecesTheBytesArriveIn) {
  const std::string screen(4003, 's');
  const std::string stream = Encode(MessageType::Attach, "\x01") + EncodeKey(0x4800) +
                             Encode(MessageType::Screen, screen) + Encode(MessageType::ShellEnded);
  for (size_t piece : {size_t{1}, size_t{2}, size_t{7}, size_t{4096}, stream.size()}) {
    SCOPED_TRACE(piece);
    MessageReader reader;
    std::vector<Message> got;
    for (size_t at = 0; at < stream.size(); at += piece) {
      reader.Feed(std::string_view(stream).substr(at, piece));
      while (std::optional<Message> m = reader.Next()) got.push_back(*m);
    }
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].type, MessageType::Attach);
    EXPECT_EQ(got[0].payload, "\x01");
    EXPECT_EQ(DecodeKey(got[1].payload), 0x4800);
    EXPECT_EQ(got[2].type, MessageType::Screen);
    EXPECT_EQ(got[2].payload, screen);
    EXPECT_EQ(got[3].type, MessageType::ShellEnded);
    EXPECT_TRUE(got[3].payload.empty());
    EXPECT_FALSE(reader.Broken());
  }
}

TEST(NodeProtocolTest, ALengthBeyondTheLimitBreaksTheStream) {
  MessageReader reader;
  // 0xFFFF bytes announced: more than any message, so the sender is not one of ours.
  reader.Feed(std::string("K\xFF\xFF", 3) + "rest");
  EXPECT_FALSE(reader.Next());
  EXPECT_TRUE(reader.Broken());
  reader.Feed(EncodeKey(13));
  EXPECT_FALSE(reader.Next()) << "nothing is read after a broken length";
  EXPECT_FALSE(DecodeKey("\x01"));
}

TEST(NodeProtocolTest, AScreenAndItsChangesRebuildTheConsole) {
  LocalConsole door;
  door.Write(E("[2;3f") + E("[1;33;44m") + "Tanglemat" + E("[24;1f") + E("[0;30;47m") + "status");
  LocalConsole sent = door;  // what the watchers have been given
  LocalConsole watcher;
  ASSERT_TRUE(ApplyScreen(EncodeScreen(sent), watcher));
  EXPECT_EQ(Picture(watcher), Picture(door));

  uint64_t seen = door.Stamp();
  door.Write(E("[2;5f") + E("[0;31;40m") + "N" + E("[10;80f") + "!" + E("[12;1f"));
  door.ShowCursor(false);
  const std::string changes = EncodeChanges(door, seen, sent);
  // Cursor (3 bytes), row 2 from column 5 (3 + 1 cell), row 10 column 80 (3 + 1 cell): the
  // rows that did not change are not looked at, nor sent.
  EXPECT_EQ(changes.size(), 3u + 2 * (3 + 2));
  ASSERT_TRUE(ApplyChanges(changes, watcher));
  EXPECT_EQ(Picture(watcher), Picture(door));
  EXPECT_EQ(Picture(sent), Picture(door));

  // Nothing visible changed: nothing to send, even though a row was written.
  seen = door.Stamp();
  door.Write(E("[2;5f") + "N" + E("[12;1f"));
  EXPECT_EQ(EncodeChanges(door, seen, sent), "");
  // The cursor alone.
  seen = door.Stamp();
  door.SetCursor(20, 7);
  ASSERT_TRUE(ApplyChanges(EncodeChanges(door, seen, sent), watcher));
  EXPECT_EQ(watcher.CursorRow(), 20);
  EXPECT_EQ(watcher.CursorCol(), 7);
}

TEST(NodeProtocolTest, MalformedScreensAreRefused) {
  LocalConsole screen;
  const std::string cursor = "\x05\x06\x01";
  const std::string cases[] = {
      "",                                       // no cursor
      std::string("\x00\x01\x01", 3),           // row 0
      "\x1A\x01\x01",                           // row 26
      cursor + "\x03\x4F\x03" + "aabbcc",       // a span past column 80
      cursor + "\x03\x01\x02" + "aa",           // a span shorter than its count
      cursor + "\x03\x01",                      // a span's head cut short
      cursor + std::string("\x03\x01\x00", 3),  // an empty span
  };
  for (const std::string& payload : cases) EXPECT_FALSE(ApplyChanges(payload, screen));
  EXPECT_FALSE(ApplyScreen(cursor + "short", screen));
  EXPECT_TRUE(ApplyChanges(cursor, screen));
}

TEST(NodeProtocolTest, ADescriptionKeepsItsFieldsAndSkipsUnknownOnes) {
  NodeDescription d{"1-2",
                    "JOHN \x8E"
                    "DOE",
                    42,
                    "09:05",
                    "match against Bruiser",
                    "utf8"};
  NodeDescription back = DecodeDescription(EncodeDescription(d) + "later=field\nnoequals\n");
  EXPECT_EQ(back.label, "1-2");
  EXPECT_EQ(back.name,
            "JOHN \x8E"
            "DOE");
  EXPECT_EQ(back.minutesLeft, 42);
  EXPECT_EQ(back.loginTime, "09:05");
  EXPECT_EQ(back.activity, "match against Bruiser");
  EXPECT_EQ(back.charset, "utf8");
  // A line end in a value would start a field of its own.
  d.name = "EVIL\nleft=999";
  back = DecodeDescription(EncodeDescription(d));
  EXPECT_EQ(back.minutesLeft, 42);
  EXPECT_EQ(back.name, "EVIL left=999");
}

}  // namespace
