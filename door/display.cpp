/*
 * Keeps two screens in step from one output position, doorSession.cursor: the caller's, over the
 * line, and a record of it on this side. Show, DisplayText and EchoKey run through Output, which
 * settles the position, gets a coloured and a plain copy of the text from ColourText, writes the
 * record, sends to the caller and then moves the position on. An echoed key may leave the caller's
 * colours open, noted in doorSession.terminal.echo, so other bytes for the caller have to go
 * through SendRemote, which closes them first.
 */
#include "door/display.h"

#include <algorithm>

#include "door/hang_up.h"
#include "door/services.h"
#include "door/session.h"
#include "door/status_line.h"
#include "platform/number_text.h"

namespace {

const std::string kReset = std::string(1, kEsc) + "[0m";

// Leaves a held echo open, so EchoForCaller's bytes can go out this way without the reset
// SendRemote would add.
void SendToCaller(std::string_view text) {
  Line().SendString(text);
  CheckCarrierEvent();
}

// An echo's copy for an ANSI caller: the whole form less its closing reset, or the key alone
// when the last echo left the cursor here in this colour. The cells are those of the whole form.
std::string EchoForCaller(const std::string& position, const std::string& colour, char key) {
  DoorSession& s = doorSession;
  HeldEcho& e = s.terminal.echo;
  std::string sent;
  // A key echoed at row 5, column 10 is held as column 11. The next one in the same colour finds
  // the position there and goes out as a single byte; a position or colour that differs brings the
  // whole form back, after a reset that ends the old colour.
  if (!e.held || e.row != s.cursor.row || e.col != s.cursor.col || e.colour != colour) {
    if (e.held) sent = kReset;
    sent += position + colour;
  }
  sent += key;
  e = {true, s.cursor.row, static_cast<int16_t>(s.cursor.col + 1), colour};
  return sent;
}

void Output(std::string_view textIn, const ShowOptions& o, bool echo);

}  // namespace

ColourSequence AnsiColour(int16_t colour, int16_t background) {
  return AnsiColourSequence(colour, background, doorSession.terminal.colourMode != 0);
}

void SendRemote(std::string_view text) {
  if (doorSession.terminal.localMode != 0 || Services().line == nullptr) return;
  HeldEcho& e = doorSession.terminal.echo;
  if (e.held) {
    // Cleared before the reset is sent, so it goes out once per held echo.
    e.held = false;
    Line().SendString(kReset);
  }
  SendToCaller(text);
}

void PlaceLocalCursor() {
  Console().SetCursor(doorSession.cursor.row, doorSession.cursor.col);
}

LocalConsole& ScreenRecord() {
  DoorSession& s = doorSession;
  if (s.terminal.localDisplay == -1) return Console();
  // The copy starts from what the console shows now. While current stays set it is not taken
  // again, so later output builds up in it.
  if (!s.screen.current) {
    s.screen.copy = Console();
    s.screen.current = true;
  }
  return s.screen.copy;
}

void DisplayText(std::string_view text, int16_t fg, int16_t bg, int16_t blink, int16_t bell,
                 int16_t row, int16_t col, int16_t newline, int16_t center, int16_t caseFold,
                 int16_t codes) {
  Show(text,
       {fg, bg, blink != 0, bell != 0, row, col, newline != 0, center == 1, caseFold, codes != 0});
}

void Show(std::string_view text, const ShowOptions& options) {
  Output(text, options, false);
}

void EchoKey(char key, int16_t fg, int16_t bg) {
  Output(std::string_view(&key, 1), {.fg = fg, .bg = bg}, true);
}

namespace {

void Output(std::string_view textIn, const ShowOptions& o, bool echo) {
  DoorSession& s = doorSession;
  if (o.row != 0) s.cursor.row = o.row;
  if (o.col != 0) s.cursor.col = o.col;

  std::string text(textIn);
  if (o.caseFold == 1) text = UpperCase(text);
  if (o.caseFold == -1) text = LowerCase(text);

  const ColourCopies copies =
      ColourText(text, o.fg, o.bg, o.blink, s.terminal.colourMode != 0, o.codes);
  const std::string& coloured = copies.coloured;
  const std::string& plain = copies.plain;

  s.cursor.row = std::clamp<int16_t>(s.cursor.row, 1, 23);
  s.cursor.col = std::clamp<int16_t>(s.cursor.col, 1, 80);

  // A text of 10 leaves d = 70 and starts at column 35; one of 79 or 80 starts at column 1. The
  // plain copy is measured, since colour sequences take no cells.
  if (o.center && plain.size() <= 80) {
    const int d = 80 - static_cast<int>(plain.size());
    s.cursor.col = static_cast<int16_t>(d >= 2 ? d / 2 : 1);
  }

  std::string out;
  std::string toCaller;
  if (s.terminal.ansiMode == -1) {
    const std::string position = std::string(1, kEsc) + "[" + std::to_string(s.cursor.row) + ";" +
                                 std::to_string(s.cursor.col) + "f";
    const bool colour = s.terminal.colourMode == -1;
    out = position + (colour ? coloured : plain) + kReset;
    // A printable key short of column 80, where the cursor would wait to wrap.
    const auto key = static_cast<unsigned char>(plain.empty() ? 0 : plain[0]);
    if (echo && plain.size() == 1 && key >= 32 && key != 127 && s.cursor.col < 80) {
      // What precedes the key in the coloured copy, kept apart so that EchoForCaller can compare
      // it with the held colour.
      const std::string lead = colour ? coloured.substr(0, coloured.size() - 1) : std::string();
      toCaller = EchoForCaller(position, lead, plain[0]);
    }
  } else {
    out = plain;
  }

  {
    LocalConsole& screen = ScreenRecord();
    screen.SetCursor(s.cursor.row, s.cursor.col);
    // The caller's terminal starts a coloured copy at its reset colours (the previous copy
    // ended with ESC [0m); so must the local screen, or a dark blinking ESC [5;3xm would keep
    // the bold of the white that is set after every text.
    if (s.terminal.ansiMode == -1 && s.terminal.colourMode == -1) screen.SetAttr(0x07);
    screen.Write(out);
  }
  if (s.terminal.localMode == 0 && !toCaller.empty()) {
    // Not SendRemote, which would end the echo just held; its check for a missing line is
    // therefore repeated here.
    if (Services().line != nullptr) SendToCaller(toCaller);
  } else if (s.terminal.localMode == 0) {
    SendRemote(o.bell ? out + '\a' : out);
  }

  // Stops at column 80 and never moves to the next row: 10 characters from column 75 leave the
  // position at 80.
  s.cursor.col = static_cast<int16_t>(std::min<size_t>(s.cursor.col + plain.size(), 80));
  if (o.newline) NewLines(1);
  Console().SetAttr(0x0F);
  ScreenRecord().SetAttr(0x0F);
}

}  // namespace

void NewLines(int16_t count) {
  DoorSession& s = doorSession;
  if (count < 1) return;
  for (int i = 0; i < count; ++i) {
    if (s.terminal.localMode == 0) SendRemote(kLineEnd);
    ScreenRecord().Write(kLineEnd);
    ++s.cursor.row;
    // The position stays on row 23, the last one used for output, while the screens scroll.
    if (s.cursor.row > 23) {
      s.cursor.row = 23;
      if (s.terminal.localMode == 0 && s.input.lastInput != "\r") SendRemote(kLineEnd);
    }
  }
  s.cursor.col = 1;
}

void ClearScreen(int16_t background) {
  DoorSession& s = doorSession;
  s.cursor.row = 1;
  s.cursor.col = 1;
  int16_t bg = background;
  // Folds 8 to 31 onto the eight backgrounds, so 27 becomes 3; 32 and above, or a negative value,
  // give 0.
  if (bg >= 32) {
    bg = 0;
  } else if (bg >= 24) {
    bg = static_cast<int16_t>(bg - 24);
  } else if (bg >= 16) {
    bg = static_cast<int16_t>(bg - 16);
  } else if (bg >= 8) {
    bg = static_cast<int16_t>(bg - 8);
  }
  if (bg < 0) bg = 0;
  // The colour goes first because many terminals erase with the current background.
  const std::string sequence = AnsiColour(15, bg).Full() + kEsc + "[2J";
  if (s.terminal.localMode == 0)
    SendRemote(s.terminal.ansiMode == -1 ? sequence : std::string("\f"));
  LocalConsole& screen = ScreenRecord();
  screen.SetCursor(1, 1);
  if (s.terminal.ansiMode == -1) {
    screen.Write(sequence);
  } else {
    screen.ClearRows(1, 23, 0x07);
    screen.SetCursor(1, 1);
  }
  if (s.terminal.localDisplay == -1) DrawStatusLine();
}

void CLREOL(int16_t row, int16_t col, int16_t background) {
  // A position off the screen is ignored here, where Output would clamp it.
  if (row < 1 || row > 23 || col < 1 || col > 80) return;
  DoorSession& s = doorSession;
  const std::string sequence = AnsiColour(15, background).Full() + kEsc + "[0K";
  ScreenRecord().SetCursor(row, col);
  ScreenRecord().Write(sequence);
  if (s.terminal.localMode == 0) {
    // Even an empty text sends an ANSI caller the position sequence, which puts the cursor where
    // the erase has to start.
    Show("", {.row = row, .col = col});
    // A plain terminal would print the sequence as text: it gets no erase.
    if (s.terminal.ansiMode == -1) SendRemote(sequence);
  }
  Show("", {.row = s.cursor.row, .col = s.cursor.col});
  PlaceLocalCursor();
}
