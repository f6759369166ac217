#include "serial/telnet_filter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
  const char* name;
  std::string in;
  std::string data;
};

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

}  // namespace
