#include "door/boxit.h"

#include <algorithm>
#include <array>
#include <string>

#include "door/display.h"
#include "door/services.h"
#include "door/session.h"
#include "platform/number_text.h"

namespace {

struct FrameChars {
  char topLeft, topRight, bottomLeft, bottomRight, vertical, horizontal, leftCap, rightCap;
};

// CP437 box-drawing characters of styles 1 to 4; any other style draws blanks.
constexpr std::array<FrameChars, 5> kStyles = {{
    {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '},
    {'\xDA', '\xBF', '\xC0', '\xD9', '\xB3', '\xC4', '\xB4', '\xC3'},
    {'\xC9', '\xBB', '\xC8', '\xBC', '\xBA', '\xCD', '\xB5', '\xC6'},
    {'\xD6', '\xB7', '\xD3', '\xBD', '\xBA', '\xC4', '\xB4', '\xC3'},
    {'\xD5', '\xB8', '\xD4', '\xBE', '\xB3', '\xCD', '\xB5', '\xC6'},
}};

constexpr int kLastDoorRow = 23;

std::string Repeat(char c, int count) {
  return count > 0 ? std::string(static_cast<size_t>(count), c) : std::string();
}

void Write(const std::string& text, int16_t fg, int16_t bg, int row, int col) {
  Show(text,
       {.fg = fg, .bg = bg, .row = static_cast<int16_t>(row), .col = static_cast<int16_t>(col)});
}

// Writes back what the local screen shows in columns first..last of a row, darkened, on
// shadowBg. The caller's screen gets the same characters, since the local screen mirrors it.
void RedrawShadow(int row, int first, int last, int16_t shadowBg) {
  // Rows 24 and 25 are the status line: DisplayText would clamp them onto row 23 and overwrite
  // the box itself, so they get no shadow.
  if (row > kLastDoorRow) return;
  std::string text;
  int16_t colour = 8;
  for (int col = first; col <= last && col <= 80; ++col) {
    const Cell cell = Console().At(row, col);
    text += static_cast<char>(cell.ch);
    const int fg = cell.attr & 0x0F;
    colour = static_cast<int16_t>(fg >= 9 ? fg - 8 : 8);
  }
  if (!text.empty()) Write(text, colour, shadowBg, row, first);
}

// Holds the caller's copy back while a drawing is composed on the local screen: localMode 1
// for the while. When the sysop's display is off the drawing goes to a copy of the screen.
class RemoteHeld {
 public:
  explicit RemoteHeld(LocalConsole* scratch)
      : localMode_(doorSession.terminal.localMode),
        localDisplay_(doorSession.terminal.localDisplay),
        console_(Services().console) {
    doorSession.terminal.localMode = 1;
    if (scratch != nullptr) {
      doorSession.terminal.localDisplay = -1;
      Services().console = scratch;
    }
  }
  ~RemoteHeld() {
    doorSession.terminal.localMode = localMode_;
    doorSession.terminal.localDisplay = localDisplay_;
    Services().console = console_;
  }
  RemoteHeld(const RemoteHeld&) = delete;
  RemoteHeld& operator=(const RemoteHeld&) = delete;

 private:
  const int16_t localMode_, localDisplay_;
  LocalConsole* console_;
};

void DrawFrame(const BoxOptions& box) {
  const auto [top, left, bottom, right, style, frameFg, frameBg, fillFg, fillBg, fillChar, shadowBg,
              boxTitle, titleFg, titleBg] = box;
  std::string_view title = boxTitle;
  const FrameChars& f = style >= 1 && style <= 4 ? kStyles[static_cast<size_t>(style)] : kStyles[0];
  const int width = right - left - 1;
  const bool fill = fillFg != 0 || fillBg != 0;
  const bool shadow = shadowBg >= 0 && shadowBg <= 7;
  if (static_cast<int>(title.size()) > width - 4) title = {};

  if (title.empty()) {
    Write(f.topLeft + Repeat(f.horizontal, width) + f.topRight, frameFg, frameBg, top, left);
  } else {
    const std::string padded = " " + std::string(title) + " ";
    const int spare = width - static_cast<int>(padded.size());
    const int n = spare / 2 - 1;
    Write(f.topLeft + Repeat(f.horizontal, n) + f.leftCap, frameFg, frameBg, top, left);
    Write(padded, titleFg, titleBg, 0, 0);
    Write(f.rightCap + Repeat(f.horizontal, spare % 2 != 0 ? n + 1 : n) + f.topRight, frameFg,
          frameBg, 0, 0);
  }

  for (int r = top + 1; r <= bottom - 1; ++r) {
    Write(std::string(1, f.vertical), frameFg, frameBg, r, left);
    if (fill) Write(Repeat(static_cast<char>(fillChar), width), fillFg, fillBg, 0, 0);
    Write(std::string(1, f.vertical), frameFg, frameBg, r, right);
    if (shadow) RedrawShadow(r, right + 1, right + 2, shadowBg);
  }

  Write(f.bottomLeft + Repeat(f.horizontal, width) + f.bottomRight, frameFg, frameBg, bottom, left);
  if (shadow) {
    RedrawShadow(bottom, right + 1, right + 2, shadowBg);
    RedrawShadow(bottom + 1, left + 2, right + 2, shadowBg);
  }

  if (fill) Console().SetAttr(static_cast<uint8_t>((fillBg & 0x07) << 4 | (fillFg & 0x0F)));
}

}  // namespace

void DrawBox(const BoxOptions& box) {
  DrawForPlainCaller(box.top, box.left, box.bottom, box.right, [&box] { DrawFrame(box); });
}

void BOXIT(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t style, int16_t frameFg,
           int16_t frameBg, int16_t fillFg, int16_t fillBg, int16_t fillChar, int16_t shadowBg,
           std::string_view title, int16_t titleFg, int16_t titleBg) {
  DrawBox({top, left, bottom, right, style, frameFg, frameBg, fillFg, fillBg, fillChar, shadowBg,
           title, titleFg, titleBg});
}

void DrawForPlainCaller(int top, int left, int bottom, int right,
                        const std::function<void()>& draw) {
  DoorSession& s = doorSession;
  if (s.terminal.localMode != 0 || s.terminal.ansiMode == -1) {
    draw();
    return;
  }
  // His cursor stands after the last text sent (a prompt, say): the rows begin on a line of
  // their own.
  std::string lines = s.cursor.col > 1 ? kLineEnd : "";
  LocalConsole scratch;
  const bool displayOff = s.terminal.localDisplay != -1;
  if (displayOff) scratch = ScreenRecord();
  {
    const RemoteHeld held(displayOff ? &scratch : nullptr);
    draw();
  }
  const LocalConsole& composed = displayOff ? scratch : Console();
  for (int r = std::max(top, 1); r <= std::min(bottom, kLastDoorRow); ++r) {
    std::string row(static_cast<size_t>(std::max(left, 1) - 1), ' ');
    for (int c = std::max(left, 1); c <= std::min(right, 80); ++c) {
      row += static_cast<char>(composed.At(r, c).ch);
    }
    lines += TrimRight(row) + kLineEnd;
  }
  if (displayOff) ScreenRecord() = scratch;
  // Where his output now continues: the start of the line below the drawing.
  s.cursor.row = static_cast<int16_t>(std::clamp(bottom + 1, 1, kLastDoorRow));
  s.cursor.col = 1;
  SendRemote(lines);
}
