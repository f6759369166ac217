/*
 * Feeds TelnetFilter the bytes a client would send and checks the data left once commands are
 * removed, the replies queued for the client and the state each option ends in. The two tables of
 * received bytes run both in one Receive call and one byte per call, so a command cut at any point
 * must give the same result. Replies gather in the filter until TakeReplies empties them, so a
 * test takes away what Start offered before it compares answers.
 */
#include "serial/telnet_filter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
  const char* name;
  std::string in;
  std::string data;
};

// Literals are split after a hex escape so that a following letter such as b is not read as
// another hex digit. Inputs holding a NUL state their length (11 and 4), because a string built
// from a bare literal would end at that NUL.
const Case kCases[] = {
    {"plain bytes pass", "abc", "abc"},
    {"option negotiation consumed",
     "\xff\xfb\x01"
     "a\xff\xfd\x03\xff\xfe\x22"
     "b",
     "ab"},
    {"terminal type subnegotiation consumed",
     std::string("\xff\xfa\x18\x00"
                 "ANSI\xff\xf0"
                 "x",
                 11),
     "x"},
    {"doubled 255 inside a subnegotiation stays inside", "\xff\xfa\x1f\xff\xff\x50\xff\xf0z", "z"},
    {"doubled 255 is one data byte",
     "a\xff\xff"
     "b",
     "a\xff"
     "b"},
    {"one-byte commands consumed", "\xff\xf1q\xff\xf9r", "qr"},
    {"CR NUL is Enter",
     std::string("1\r\0"
                 "2",
                 4),
     "1\r2"},
    {"CR LF is Enter", "1\r\n2", "1\r2"},
    {"CR CR LF is two Enters", "\r\r\n", "\r\r"},
    {"CR then a key", "\rx", "\rx"},
    {"LF alone stays", "\n", "\n"},
};

TEST(TelnetFilter, ConsumesCommandsWholeOrSplitAtAnyByte) {
  for (const Case& c : kCases) {
    TelnetFilter whole;
    EXPECT_EQ(whole.Receive(c.in), c.data) << c.name;
    // A fresh filter, which has to remember an unfinished command or a CR between calls.
    TelnetFilter split;
    std::string got;
    for (char b : c.in) got += split.Receive(std::string_view(&b, 1));
    EXPECT_EQ(got, c.data) << c.name << " (byte by byte)";
  }
}

TEST(TelnetFilter, DoublesEvery255ItSends) {
  EXPECT_EQ(TelnetFilter::EscapeForSend("a\xff"
                                        "b\xff\xff"),
            "a\xff\xff"
            "b\xff\xff\xff\xff");
  EXPECT_EQ(TelnetFilter::EscapeForSend("\x1b[6n"), "\x1b[6n");
}

// Telnet commands as strings: IAC, verb, option.
std::string Will(int option) {
  // Built from a list of three chars, so option 0 stays in the string as a NUL byte.
  return {'\xff', '\xfb', static_cast<char>(option)};
}
std::string Wont(int option) {
  return {'\xff', '\xfc', static_cast<char>(option)};
}
std::string Do(int option) {
  return {'\xff', '\xfd', static_cast<char>(option)};
}
std::string Dont(int option) {
  return {'\xff', '\xfe', static_cast<char>(option)};
}
constexpr int kBinary = 0, kEcho = 1, kSga = 3, kTtype = 24, kNaws = 31;
const std::string kAskType("\xff\xfa\x18\x01\xff\xf0", 6);
std::string TypeIs(const std::string& name) {
  // The length 4 keeps the NUL before the name. The name goes in unescaped, so a test doubles any
  // 255 itself.
  return std::string("\xff\xfa\x18\x00", 4) + name + "\xff\xf0";
}
// Compared byte for byte, so the order of the offers matters too.
const std::string kOffers =
    Will(kEcho) + Will(kSga) + Do(kSga) + Will(kBinary) + Do(kBinary) + Do(kTtype);

TEST(TelnetFilter, OffersWhatAFullScreenProgramNeedsOnce) {
  TelnetFilter t;
  t.Start();
  EXPECT_EQ(t.TakeReplies(), kOffers);
  t.Start();
  EXPECT_EQ(t.TakeReplies(), "") << "a reopen of the line offers nothing again";
}

struct Negotiation {
  const char* name;
  std::string client;   // after the offers
  std::string replies;  // the door's answers
  // The states expected at the end: echo on our side, the other two on the client's. Asked means
  // offered but not answered.
  TelnetFilter::Side echo, hisBinary, hisType;
  std::string type;
};

using S = TelnetFilter::Side;
// In the refusal row, Will 31 draws Dont, Do 31 draws Wont and the second Will 31 draws nothing.
// In the last row, 52 name bytes stand for 51 characters, and the first 40 are kept.
const Negotiation kNegotiations[] = {
    {"a client that agrees is answered nothing new but the type request",
     Do(kEcho) + Do(kSga) + Will(kSga) + Do(kBinary) + Will(kBinary) + Will(kTtype), kAskType,
     S::Yes, S::Yes, S::Yes, ""},
    {"a client that refuses is left as it is",
     Dont(kEcho) + Wont(kSga) + Dont(kSga) + Wont(kBinary) + Dont(kBinary) + Wont(kTtype), "",
     S::No, S::No, S::No, ""},
    {"an agreement repeated is not answered", Do(kEcho) + Do(kEcho) + Will(kTtype) + Will(kTtype),
     kAskType, S::Yes, S::Asked, S::Yes, ""},
    {"options the door does not do are refused once", Will(kNaws) + Do(kNaws) + Will(kNaws),
     Dont(kNaws) + Wont(kNaws), S::Asked, S::Asked, S::Asked, ""},
    {"an agreed option the client turns off is acknowledged and stays off",
     Do(kEcho) + Dont(kEcho) + Do(kEcho) + Dont(kEcho), Wont(kEcho), S::No, S::Asked, S::Asked, ""},
    {"the terminal type it names", Will(kTtype) + TypeIs("XTERM-256COLOR"), kAskType, S::Asked,
     S::Asked, S::Yes, "XTERM-256COLOR"},
    {"a type named unasked still counts", TypeIs("ANSI"), "", S::Asked, S::Asked, S::Asked, "ANSI"},
    {"a type's doubled 255 and its length bound", TypeIs(std::string(50, 'X') + "\xff\xff"), "",
     S::Asked, S::Asked, S::Asked, std::string(40, 'X')},
};

TEST(TelnetFilter, AnswersEachReplyByTheRulesWholeOrSplit) {
  for (const Negotiation& n : kNegotiations) {
    for (bool split : {false, true}) {
      TelnetFilter t;
      t.Start();
      t.TakeReplies();
      std::string data;
      if (split) {
        for (char b : n.client) data += t.Receive(std::string_view(&b, 1));
      } else {
        data = t.Receive(n.client);
      }
      SCOPED_TRACE(std::string(n.name) + (split ? " (byte by byte)" : ""));
      EXPECT_EQ(data, "");
      EXPECT_EQ(t.TakeReplies(), n.replies);
      EXPECT_EQ(t.Ours(kEcho), n.echo);
      EXPECT_EQ(t.His(kBinary), n.hisBinary);
      EXPECT_EQ(t.His(kTtype), n.hisType);
      EXPECT_EQ(t.TerminalType(), n.type);
    }
  }
}

// A client quicker than the offers: what it asked for is answered and not offered again.
TEST(TelnetFilter, AClientThatAsksFirstIsNotAskedAgain) {
  TelnetFilter t;
  EXPECT_EQ(t.Receive(Will(kSga) + Do(kEcho) + Will(kTtype)), "");
  EXPECT_EQ(t.TakeReplies(), Do(kSga) + Will(kEcho) + Do(kTtype) + kAskType);
  t.Start();
  // Do SGA, Will echo and Do terminal type already went out as answers, so Start skips them. Will
  // SGA is still due, because the client's Will settled only its own side.
  EXPECT_EQ(t.TakeReplies(), Will(kSga) + Will(kBinary) + Do(kBinary));
}

// However long a client goes on negotiating, each command is answered once at most.
TEST(TelnetFilter, AFloodOfNegotiationGetsABoundedAnswer) {
  TelnetFilter t;
  t.Start();
  t.TakeReplies();
  std::string flood;
  for (int option = 0; option < 256; ++option) {
    flood += Will(option) + Wont(option) + Do(option) + Dont(option);
  }
  std::string replies;
  for (int i = 0; i < 50; ++i) {
    t.Receive(flood);
    replies += t.TakeReplies();
  }
  // A round holds 256 options times 4 commands of 3 bytes, 3072 bytes; with one 6-byte type
  // request the limit for all 50 rounds is 3078.
  EXPECT_LE(replies.size(), 4u * 256u * 3u + kAskType.size());
  t.Receive(flood);
  EXPECT_EQ(t.TakeReplies(), "");
}

TEST(TelnetFilter, TerminalTypesThatNameACharacterSet) {
  struct TypeCase {
    const char* name;
    std::optional<Charset> charset;
  } cases[] = {
      {"ANSI", Charset::Cp437},         {"ANSI-BBS", Charset::Cp437},
      {"PCANSI", Charset::Cp437},       {"scoansi", Charset::Cp437},
      {"SyncTERM", Charset::Cp437},     {"NetRunner", Charset::Cp437},
      {"XTERM-UTF-8", Charset::Utf8},   {"linux-utf8", Charset::Utf8},
      {"XTERM-256COLOR", std::nullopt}, {"xterm", std::nullopt},
      {"VT100", std::nullopt},          {"", std::nullopt},
  };
  // A name that says nothing of a character set, the empty one included, must give nullopt and not
  // a default.
  for (const TypeCase& c : cases) EXPECT_EQ(CharsetOfTerminalType(c.name), c.charset) << c.name;
}

}  // namespace
