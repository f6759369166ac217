#include "door/display.h"

#include "tests/support/door_fixture.h"

class DisplayTest : public DoorTest {};

TEST_F(DisplayTest, PairColoursTheEnclosedTextForAnAnsiColourCaller) {
  RemoteCaller(true, true);
  doorSession.cursorRow = 5;
  DisplayText(" [^2^] Wrestle!", 11, 0, 0, 0, 0, 0, 1, 0, 0, 1);
  EXPECT_EQ(Visible(Sent()),
            Visible(Esc("[5;1f") + Esc("[1;36;40m") + " [" + Esc("[0m") + Esc("[1;31;40m") + "2" +
                    Esc("[0m") + Esc("[1;36;40m") + "] Wrestle!" + Esc("[0m") + "\r\n"));
  EXPECT_EQ(doorSession.cursorRow, 6);
  EXPECT_EQ(doorSession.cursorCol, 1);
  EXPECT_EQ(Row(5), " [2] Wrestle!");
  EXPECT_EQ(console.At(5, 3).ch, '2');
  EXPECT_EQ(console.At(5, 3).attr, 0x0C);
  EXPECT_EQ(console.At(5, 2).attr, 0x0B);
}

TEST_F(DisplayTest, PlainCallerGetsTheTextWithoutCodes) {
  RemoteCaller(false, false);
  doorSession.cursorRow = 5;
  DisplayText(" [^2^] Wrestle!", 11, 0, 0, 0, 0, 0, 1, 0, 0, 1);
  EXPECT_EQ(Visible(Sent()), Visible(" [2] Wrestle!\r\n"));
}
