/*
 * Turns the text of a drop file into CallerInfo fields and back, driven by a table of line rules.
 * ReadLines converts each rule's line into a field or parks it in info.keptLines. WriteLines later
 * rebuilds the lines from those fields and kept texts, so it relies on an earlier read for the
 * kept ones. JoinCrLf then makes the file's bytes.
 */
#include "dropfiles/line_table.h"

#include "dropfiles/text_lines.h"
#include "platform/number_text.h"

namespace {

// Merges several lambdas into one callable, so std::visit picks the lambda that matches the type
// held in rule.field.
template <typename... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <typename... F>
Overloaded(F...) -> Overloaded<F...>;

// The type of the field, not rule.conv, decides the conversion, which is why Conv::Text comes
// through here too. A rule without a field stores nothing.
void ReadNumber(const LineRule& rule, const std::string& line, CallerInfo& info) {
  std::visit(Overloaded{[](std::monostate) {}, [&](TextField f) { info.*f = line; },
                        [&](ShortField f) { info.*f = Int16Value(line); },
                        [&](LongField f) { info.*f = Int32Value(line); }},
             rule.field);
}

std::string FieldText(const LineRule& rule, const CallerInfo& info, bool spaced) {
  return std::visit(
      Overloaded{[](std::monostate) { return std::string(); }, [&](TextField f) { return info.*f; },
                 [&](ShortField f) { return spaced ? NumberText(info.*f) : PlainNumber(info.*f); },
                 [&](LongField f) { return spaced ? NumberText(info.*f) : PlainNumber(info.*f); }},
      rule.field);
}

// Gives 0 when the rule has no 16-bit field, which both flag conversions write as "N".
int16_t FlagOf(const LineRule& rule, const CallerInfo& info) {
  if (const auto* f = std::get_if<ShortField>(&rule.field)) return info.**f;
  return 0;
}

void SetFlag(const LineRule& rule, CallerInfo& info, int16_t value) {
  if (const auto* f = std::get_if<ShortField>(&rule.field)) info.** f = value;
}

}  // namespace

// The range check also covers a CallerInfo that never went through ReadLines, whose keptLines may
// be empty.
const std::string& KeptLine(const CallerInfo& info, int line) {
  static const std::string kEmpty;
  if (line < 0 || static_cast<size_t>(line) >= info.keptLines.size()) return kEmpty;
  return info.keptLines[static_cast<size_t>(line)];
}

void ReadLines(const LineFormat& format, std::string_view bytes, ReadContext& context) {
  std::vector<std::string> lines = SplitLines(bytes, static_cast<size_t>(format.lineCount));
  lines.resize(static_cast<size_t>(format.lineCount));
  CallerInfo& info = context.info;
  // One slot more than lineCount lets the line number itself be the index; slot 0 stays empty.
  // Texts kept by an earlier read are dropped here.
  info.keptLines.assign(static_cast<size_t>(format.lineCount) + 1, std::string());
  for (const LineRule& rule : format.rules) {
    std::string line = lines[static_cast<size_t>(rule.line - 1)];
    if (format.trimLines) line = Trim(line);
    switch (rule.conv) {
      case Conv::Text:
      case Conv::Number:
      case Conv::SpacedNumber:
        ReadNumber(rule, line, info);
        break;
      case Conv::FlagY:
        SetFlag(rule, info, line == "Y" ? -1 : 0);
        break;
      case Conv::FlagY1:
        SetFlag(rule, info, line == "Y" ? 1 : 0);
        break;
      case Conv::TimeLeft:
        info.minutesAllowed = Int16Value(line);
        info.timeLeftLine = static_cast<int16_t>(rule.line);
        info.timeLeftText = line;
        break;
      case Conv::Kept:
        info.keptLines[static_cast<size_t>(rule.line)] = line;
        break;
      case Conv::KeptNumber:
        info.keptLines[static_cast<size_t>(rule.line)] = PlainNumber(Int16Value(line));
        break;
      case Conv::KeptNumber32:
        info.keptLines[static_cast<size_t>(rule.line)] = PlainNumber(Int32Value(line));
        break;
      case Conv::Custom:
        break;
    }
    // The step sees the line's text, trimmed if the format asks for it, and can rely on the field
    // already being set.
    if (rule.read) rule.read(line, context);
  }
}

std::vector<std::string> WriteLines(const LineFormat& format, const WriteContext& context) {
  const CallerInfo& info = context.info;
  std::vector<std::string> out;
  out.reserve(format.rules.size());
  // Output position comes from the order of the rules, not from rule.line, so the table needs one
  // rule for each line, in order.
  for (const LineRule& rule : format.rules) {
    if (rule.write) {
      out.push_back(rule.write(context));
      continue;
    }
    switch (rule.conv) {
      case Conv::Text:
      case Conv::Number:
        out.push_back(FieldText(rule, info, false));
        break;
      case Conv::SpacedNumber:
        out.push_back(FieldText(rule, info, true));
        break;
      case Conv::FlagY:
        out.push_back(FlagOf(rule, info) == -1 ? "Y" : "N");
        break;
      case Conv::FlagY1:
        out.push_back(FlagOf(rule, info) == 1 ? "Y" : "N");
        break;
      case Conv::TimeLeft:
        out.push_back(PlainNumber(info.minutesLeft));
        break;
      case Conv::Kept:
      case Conv::KeptNumber:
      case Conv::KeptNumber32:
        out.push_back(KeptLine(info, rule.line));
        break;
      case Conv::Custom:
        // An empty line still holds the place, so the lines after it keep their numbers.
        out.emplace_back();
        break;
    }
  }
  return out;
}

std::string JoinCrLf(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}
