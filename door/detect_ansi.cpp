#include "door/detect_ansi.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "door/display.h"
#include "door/hang_up.h"
#include "door/services.h"
#include "door/session.h"
#include "door/status_line.h"
#include "platform/clock.h"
#include "serial/serial_line.h"

namespace {

constexpr int kAttempts = 2;
// Each attempt's wait of two seconds, in two halves: an answer found in the first gives the
// character-set probe the second. Each half ends as soon as its answers are in; only a terminal
// that does not answer waits them out.
constexpr int64_t kHalfWaitMillis = 1000;
// Bytes of an answer that stays incomplete (a terminal that reports only part, or the caller's
// own keys after an answer) end a half this long after the last of them.
constexpr int64_t kSettleMillis = 200;

const std::string kRequest = std::string(1, kEsc) + "[6n";
// U+2500, CP437's horizontal line: one cell wide, three bytes in UTF-8.
const std::string kProbe = "\xE2\x94\x80";
constexpr int kUtf8Move = 1;
constexpr int kCodePageMove = 3;

struct Position {
  int row = 0, col = 0;
};

// The terminal's answers among the caller's bytes: whether any "[" came (the ANSI rule), and
// the complete cursor-position reports ESC [ row ; col R in order.
class Answers {
 public:
  void Feed(int c) {
    if (c == '[') bracket = true;
    switch (step_) {
      case Step::Idle:
        break;
      case Step::Esc:
        step_ = c == '[' ? Step::Row : Step::Idle;
        return;
      case Step::Row:
        if (Digit(c, at_.row)) return;
        step_ = c == ';' ? Step::Col : Step::Idle;
        if (step_ == Step::Col) return;
        break;
      case Step::Col:
        if (Digit(c, at_.col)) return;
        if (c == 'R' && reports.size() < kMaxReports) reports.push_back(at_);
        step_ = Step::Idle;
        if (c == 'R') return;
        break;
    }
    if (c == kEsc) {
      step_ = Step::Esc;
      at_ = {};
    }
  }
  bool bracket = false;
  std::vector<Position> reports;

 private:
  static constexpr size_t kMaxReports = 8;
  enum class Step { Idle, Esc, Row, Col };
  static bool Digit(int c, int& n) {
    if (c < '0' || c > '9') return false;
    if (n < 10000) n = n * 10 + (c - '0');
    return true;
  }
  Step step_ = Step::Idle;
  Position at_;
};

// True when a byte came.
bool ReadAnswers(SerialLine& line, Answers& answers) {
  bool any = false;
  for (; line.InputWaiting() != 0; any = true) answers.Feed(line.ReadChar());
  return any;
}

// One half of an attempt: until done() says the answers are in, or its time is up. The wait
// itself reads nothing: it watches the line for bytes, which are read between the waits.
void AwaitAnswers(SerialLine& line, Answers& answers,
                  const std::function<bool(const Answers&)>& done) {
  Clock& clock = TheClock();
  const int64_t end = clock.LocalMillis() + kHalfWaitMillis;
  int64_t until = end;
  for (;;) {
    const bool any = ReadAnswers(line, answers);
    // A line gone dead stays readable: the carrier check after the attempt deals with it.
    if (done(answers) || line.CarrierLost() != 0) return;
    const int64_t now = clock.LocalMillis();
    // Once the terminal has shown it is ANSI, bytes that complete nothing settle the half.
    if (any && answers.bracket) until = std::min(end, now + kSettleMillis);
    if (now >= until) return;
    PauseUntilLineInput(until - now);
  }
}

bool Reported(const Answers& answers) {
  return answers.bracket && !answers.reports.empty();
}

// What the probe's two reports (the last two, sent after it) say: UTF-8, a code page, or
// nothing sure.
std::optional<Charset> ProbeResult(const Answers& answers, size_t reportsBefore) {
  const std::vector<Position>& r = answers.reports;
  if (r.size() < reportsBefore + 2) return std::nullopt;
  const Position& before = r[r.size() - 2];
  const Position& after = r.back();
  if (before.row != after.row) return std::nullopt;
  if (after.col - before.col == kUtf8Move) return Charset::Utf8;
  if (after.col - before.col == kCodePageMove) return Charset::Cp437;
  return std::nullopt;
}

void DecideCharset(std::optional<Charset> found) {
  Charset charset = Charset::Cp437;
  if (doorSession.startUp.charsetSetting) {
    charset = *doorSession.startUp.charsetSetting;
  } else if (found) {
    charset = *found;
  } else if (const std::optional<Charset> hint = Line().CharsetHint()) {
    charset = *hint;
  }
  callerInfo.charset = charset;
  Line().SetCharset(charset);
  DrawStatusLine();  // its terminal field shows the result now, not at the next refresh
}

}  // namespace

void DetectAnsi() {
  if (doorSession.terminal.localMode == 1) {
    doorSession.terminal.ansiMode = -1;
    return;
  }
  SerialLine& line = Line();
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    line.PurgeInput();
    // ECMA-48 DSR 6: an ANSI terminal answers with its cursor position, ESC [ row ; col R.
    SendRemote(kRequest);
    Answers answers;
    AwaitAnswers(line, answers, Reported);
    // Asked only once the terminal has shown it is ANSI: a plain one would print it all.
    const bool probing = answers.bracket && !doorSession.startUp.charsetSetting;
    const size_t reportsBefore = answers.reports.size();
    if (probing) {
      std::string probe = kRequest;
      probe += kProbe;
      probe += kRequest;
      SendRemote(probe);
      AwaitAnswers(line, answers, [reportsBefore](const Answers& a) {
        return a.reports.size() >= reportsBefore + 2;
      });
    } else if (!answers.bracket) {
      AwaitAnswers(line, answers, Reported);  // a slow terminal's answer to the request
    }
    if (answers.bracket) {
      doorSession.terminal.ansiMode = -1;
      std::optional<Charset> found;
      if (probing) {
        found = ProbeResult(answers, reportsBefore);
        // The probe's character erased where it was drawn: its first report, or the answer
        // to the first request when that is all there is.
        if (!answers.reports.empty()) {
          const Position& p = answers.reports[std::min(reportsBefore, answers.reports.size() - 1)];
          SendRemote(std::string(1, kEsc) + "[" + std::to_string(p.row) + ";" +
                     std::to_string(p.col) + "H" + kEsc + "[K");
        }
      }
      line.PurgeInput();
      DecideCharset(found);
      return;
    }
    CheckCarrierEvent();
  }
  DecideCharset(std::nullopt);
}
