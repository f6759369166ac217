// The sysop's terminal through curses. This is the only file that includes the curses header, so
// its macros (move, clear, timeout, ...) never meet the rest of the door's names.
#include <dlfcn.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/cp437.h"
#include "platform/descriptors.h"
#include "platform/key_codes.h"
#include "platform/terminal.h"

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

// curses is loaded when a console is first opened, not when the door starts: a door whose
// console nobody sees (every caller on a Linux board) neither maps nor relocates it. Every curses
// name this file uses goes through the table below; the program is not linked with curses, so a
// name left out fails the link.
// clang-format off
#define TANGLEMAT_CURSES_CALLS(X)                                                    \
  X(assume_default_colors) X(beep) X(clearok) X(curs_set) X(def_prog_mode)         \
  X(delscreen) X(doupdate) X(endwin) X(has_colors) X(init_pair) X(intrflush)       \
  X(keypad) X(newterm) X(nodelay) X(noecho) X(nonl) X(raw) X(refresh)              \
  X(reset_prog_mode) X(set_escdelay) X(set_term) X(setcchar) X(start_color)        \
  X(wadd_wch) X(waddnstr) X(wattr_set) X(werase) X(wgetch) X(wmove) X(wnoutrefresh)
// clang-format on
#define TANGLEMAT_CURSES_DATA(X) X(stdscr) X(curscr) X(COLORS) X(COLOR_PAIRS) X(LINES) X(COLS)

namespace {

struct CursesLibrary {
#define TANGLEMAT_FIELD(name) \
  decltype(&::name) name = nullptr;  // NOLINT(bugprone-macro-parentheses)
  TANGLEMAT_CURSES_CALLS(TANGLEMAT_FIELD)
  TANGLEMAT_CURSES_DATA(TANGLEMAT_FIELD)
#undef TANGLEMAT_FIELD
};

#define TANGLEMAT_TEXT(x) #x
#define TANGLEMAT_SONAME(major) "libncursesw.so." TANGLEMAT_TEXT(major)

CursesLibrary& Library() {
  static CursesLibrary library;
  return library;
}

// True once every name is found; failure says why not.
bool LoadCurses(std::string& failure) {
  static bool loaded = false;
  static std::string why;
  if (loaded || !why.empty()) {
    failure = why;
    return loaded;
  }
  void* handle = dlopen(TANGLEMAT_SONAME(NCURSES_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* error = dlerror();
    why = std::string("the curses library cannot be loaded (") + (error ? error : "?") + ")";
    failure = why;
    return false;
  }
  CursesLibrary& lib = Library();
#define TANGLEMAT_LOAD(name)                                                            \
  lib.name = reinterpret_cast<decltype(lib.name)>(dlsym(handle, TANGLEMAT_TEXT(name))); \
  if (lib.name == nullptr && why.empty()) why = "the curses library has no " TANGLEMAT_TEXT(name);
  TANGLEMAT_CURSES_CALLS(TANGLEMAT_LOAD)
  TANGLEMAT_CURSES_DATA(TANGLEMAT_LOAD)
#undef TANGLEMAT_LOAD
  loaded = why.empty();
  failure = why;
  return loaded;
}

}  // namespace

#define TANGLEMAT_THROUGH_TABLE(name) (Library().name)
#undef stdscr
#define stdscr (*Library().stdscr)
#undef curscr
#define curscr (*Library().curscr)
#undef COLORS
#define COLORS (*Library().COLORS)
#undef COLOR_PAIRS
#define COLOR_PAIRS (*Library().COLOR_PAIRS)
#undef LINES
#define LINES (*Library().LINES)
#undef COLS
#define COLS (*Library().COLS)
#undef assume_default_colors
#define assume_default_colors TANGLEMAT_THROUGH_TABLE(assume_default_colors)
#undef beep
#define beep TANGLEMAT_THROUGH_TABLE(beep)
#undef clearok
#define clearok TANGLEMAT_THROUGH_TABLE(clearok)
#undef curs_set
#define curs_set TANGLEMAT_THROUGH_TABLE(curs_set)
#undef def_prog_mode
#define def_prog_mode TANGLEMAT_THROUGH_TABLE(def_prog_mode)
#undef delscreen
#define delscreen TANGLEMAT_THROUGH_TABLE(delscreen)
#undef doupdate
#define doupdate TANGLEMAT_THROUGH_TABLE(doupdate)
#undef endwin
#define endwin TANGLEMAT_THROUGH_TABLE(endwin)
#undef has_colors
#define has_colors TANGLEMAT_THROUGH_TABLE(has_colors)
#undef init_pair
#define init_pair TANGLEMAT_THROUGH_TABLE(init_pair)
#undef intrflush
#define intrflush TANGLEMAT_THROUGH_TABLE(intrflush)
#undef keypad
#define keypad TANGLEMAT_THROUGH_TABLE(keypad)
#undef newterm
#define newterm TANGLEMAT_THROUGH_TABLE(newterm)
#undef nodelay
#define nodelay TANGLEMAT_THROUGH_TABLE(nodelay)
#undef noecho
#define noecho TANGLEMAT_THROUGH_TABLE(noecho)
#undef nonl
#define nonl TANGLEMAT_THROUGH_TABLE(nonl)
#undef raw
#define raw TANGLEMAT_THROUGH_TABLE(raw)
#undef refresh
#define refresh TANGLEMAT_THROUGH_TABLE(refresh)
#undef reset_prog_mode
#define reset_prog_mode TANGLEMAT_THROUGH_TABLE(reset_prog_mode)
#undef set_escdelay
#define set_escdelay TANGLEMAT_THROUGH_TABLE(set_escdelay)
#undef set_term
#define set_term TANGLEMAT_THROUGH_TABLE(set_term)
#undef setcchar
#define setcchar TANGLEMAT_THROUGH_TABLE(setcchar)
#undef start_color
#define start_color TANGLEMAT_THROUGH_TABLE(start_color)
#undef wadd_wch
#define wadd_wch TANGLEMAT_THROUGH_TABLE(wadd_wch)
#undef waddnstr
#define waddnstr TANGLEMAT_THROUGH_TABLE(waddnstr)
#undef wattr_set
#define wattr_set TANGLEMAT_THROUGH_TABLE(wattr_set)
#undef werase
#define werase TANGLEMAT_THROUGH_TABLE(werase)
#undef wgetch
#define wgetch TANGLEMAT_THROUGH_TABLE(wgetch)
#undef wmove
#define wmove TANGLEMAT_THROUGH_TABLE(wmove)
#undef wnoutrefresh
#define wnoutrefresh TANGLEMAT_THROUGH_TABLE(wnoutrefresh)

static_assert(KEY_DOWN == terminal_key::kDown && KEY_UP == terminal_key::kUp &&
              KEY_LEFT == terminal_key::kLeft && KEY_RIGHT == terminal_key::kRight &&
              KEY_HOME == terminal_key::kHome && KEY_BACKSPACE == terminal_key::kBackspace &&
              KEY_F0 == terminal_key::kF0 && KEY_DC == terminal_key::kDelete &&
              KEY_IC == terminal_key::kInsert && KEY_NPAGE == terminal_key::kPageDown &&
              KEY_PPAGE == terminal_key::kPageUp && KEY_ENTER == terminal_key::kEnter &&
              KEY_END == terminal_key::kEnd && ERR == terminal_key::kNone);

namespace {

// How long curses waits after ESC for the rest of a key's sequence, in milliseconds.
constexpr int kEscapeDelayMillis = 25;

enum class ColourScheme { Sixteen, EightBold, None };

// One curses screen shared by the renderer, the keyboard and the shell.
class CursesScreen {
 public:
  ~CursesScreen() { Close(); }

  // why: the reason in words when it returns false.
  bool Open(const std::string& device, std::string& why) {
    if (device.empty()) {
      out_ = stdout;
      in_ = stdin;
    } else {
      OwnedFd fd(open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
      if (!fd.Valid()) {
        why = std::strerror(errno);
        return false;
      }
      OwnedFd inFd(fcntl(fd.Get(), F_DUPFD_CLOEXEC, 0));
      // Each stream, once made, closes its own descriptor.
      ownedOut_ = fdopen(fd.Get(), "w");
      if (ownedOut_ != nullptr) fd.Release();
      ownedIn_ = inFd.Valid() ? fdopen(inFd.Get(), "r") : nullptr;
      if (ownedIn_ != nullptr) inFd.Release();
      if (ownedOut_ == nullptr || ownedIn_ == nullptr) {
        fd.Reset();
        inFd.Reset();
        why = std::strerror(errno);
        CloseFiles();
        return false;
      }
      out_ = ownedOut_;
      in_ = ownedIn_;
      device_ = device;
    }
    if (isatty(fileno(out_)) == 0 || isatty(fileno(in_)) == 0) {
      why = "not a terminal";
      CloseFiles();
      return false;
    }
    ChooseUtf8Locale();
    screen_ = newterm(nullptr, out_, in_);
    if (screen_ == nullptr) {
      const char* term = std::getenv("TERM");
      why = std::string("the terminal type TERM=") + (term != nullptr ? term : "") + " is unknown";
      CloseFiles();
      return false;
    }
    set_term(screen_);
    // Every key belongs to the door: a signal key would end it without writing the drop file
    // back, so the terminal is put in raw mode rather than cbreak.
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    set_escdelay(kEscapeDelayMillis);
    SetUpColours();
    return true;
  }

  void Select() const { set_term(screen_); }
  int InputFd() const { return in_ != nullptr && !lost_ ? fileno(in_) : -1; }
  bool Lost() const { return lost_; }
  const std::string& Device() const { return device_; }
  bool Suspended() const { return suspended_; }

  void Present(LocalConsole& console) {
    lastConsole_ = &console;
    if (suspended_ || lost_) return;
    Select();
    if (console.Beeps() < beepsSounded_) beepsSounded_ = console.Beeps();
    const bool sound = console.Beeps() > beepsSounded_;
    beepsSounded_ = console.Beeps();
    if (console.RedrawRequests() != redrawsSeen_) {
      redrawsSeen_ = console.RedrawRequests();
      Repaint();
    }
    if (!console.Dirty() && !forceRedraw_) {
      if (sound) beep();
      return;
    }
    Draw(console);
    console.MarkDrawn();
    if (sound) beep();
    doupdate();
  }

  void Suspend() {
    if (suspended_) return;
    Select();
    def_prog_mode();
    endwin();
    suspended_ = true;
  }

  void Resume(LocalConsole* console) {
    if (console != nullptr) lastConsole_ = console;
    Select();
    if (suspended_) reset_prog_mode();
    suspended_ = false;
    Repaint();
    if (lastConsole_ != nullptr) {
      Present(*lastConsole_);
    } else {
      refresh();
    }
  }

  int ReadKey() {
    if (suspended_ || lost_) return 0;
    Select();
    for (;;) {
      if (int key = decoder_.Next(); key != 0) return key;
      const int ch = wgetch(stdscr);
      if (ch == KEY_RESIZE) {
        // curses has taken the new size (SIGWINCH); what the terminal shows now is unknown.
        Repaint();
        continue;
      }
      // The rest of a UTF-8 character the terminal wrote at once may come a moment after its
      // first byte (a pipe or a network between): worth as long a wait as an Escape's.
      if (ch == ERR && decoder_.Utf8Pending() && MoreWithin(kEscapeDelayMillis)) continue;
      decoder_.Feed(ch);
      if (ch == ERR) {
        NoticeHangUp();
        return decoder_.Next();
      }
    }
  }

 private:
  // A terminal that has gone away (its window closed) keeps reporting itself readable; waiting
  // on it would spin, so from then on there is no keyboard to wait for.
  void NoticeHangUp() {
    pollfd p{fileno(in_), POLLIN, 0};
    if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) lost_ = true;
  }

  bool MoreWithin(int millis) const {
    pollfd p{fileno(in_), POLLIN, 0};
    int ready = 0;
    while ((ready = poll(&p, 1, millis)) < 0 && errno == EINTR) {
    }
    return ready > 0 && (p.revents & POLLIN) != 0;
  }

  static void ChooseUtf8Locale() {
    // The CP437 glyphs are drawn as Unicode, which needs a UTF-8 character type.
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    if (codeset == nullptr || std::strcmp(codeset, "UTF-8") != 0) {
      std::setlocale(LC_CTYPE, "C.UTF-8");
    }
  }

  // One colour pair per PC foreground and background; pair 0 (black on black) is the
  // terminal's default pair, so 64 pairs are enough for eight colours.
  void SetUpColours() {
    scheme_ = ColourScheme::None;
    if (!has_colors() || start_color() == ERR) return;
    int foregrounds = 0;
    if (COLORS >= 16 && COLOR_PAIRS >= 128) {
      scheme_ = ColourScheme::Sixteen;
      foregrounds = 16;
    } else if (COLOR_PAIRS >= 64) {
      scheme_ = ColourScheme::EightBold;
      foregrounds = 8;
    } else {
      return;
    }
    assume_default_colors(COLOR_BLACK, COLOR_BLACK);
    for (int bg = 0; bg < 8; ++bg) {
      for (int fg = 0; fg < foregrounds; ++fg) {
        const int pair = bg * foregrounds + fg;
        if (pair == 0) continue;
        const int terminalFg = AnsiColourOfPc(fg) + (fg >= 8 ? 8 : 0);
        init_pair(static_cast<short>(pair), static_cast<short>(terminalFg),
                  static_cast<short>(AnsiColourOfPc(bg)));
      }
    }
  }

  // PC attribute byte: blink << 7 | background << 4 | foreground.
  void AttributesOf(uint8_t pcAttr, attr_t& attrs, short& pair) const {
    const int fg = pcAttr & 0x0F;
    const int bg = (pcAttr >> 4) & 0x07;
    attrs = (pcAttr & 0x80) != 0 ? A_BLINK : A_NORMAL;
    pair = 0;
    switch (scheme_) {
      case ColourScheme::Sixteen:
        pair = static_cast<short>(bg * 16 + fg);
        break;
      case ColourScheme::EightBold:
        pair = static_cast<short>(bg * 8 + (fg & 7));
        if (fg >= 8) attrs |= A_BOLD;
        break;
      case ColourScheme::None:
        if (fg >= 8) attrs |= A_BOLD;
        if (bg != 0) attrs |= A_REVERSE;
        break;
    }
  }

  // The next drawing clears the terminal and writes every cell, whatever curses believes the
  // terminal shows.
  void Repaint() {
    clearok(curscr, TRUE);
    forceRedraw_ = true;
    repaint_ = true;
  }

  // On a terminal smaller than the console its last row says so, instead of the status line
  // being cut off without a word.
  static bool TooSmall() { return LINES < LocalConsole::kRows || COLS < LocalConsole::kCols; }

  static void DrawSizeNotice() {
    char text[96];
    std::snprintf(text, sizeof text, " This terminal is %d x %d; the console needs %d x %d ", COLS,
                  LINES, LocalConsole::kCols, LocalConsole::kRows);
    std::string row(text);
    row.resize(static_cast<size_t>(std::max(COLS, 0)), ' ');
    wattr_set(stdscr, A_REVERSE, 0, nullptr);
    mvwaddnstr(stdscr, LINES - 1, 0, row.c_str(), COLS);
    wattr_set(stdscr, A_NORMAL, 0, nullptr);
  }

  void Draw(const LocalConsole& console) {
    const bool small = TooSmall();
    if (repaint_) werase(stdscr);
    const int rows = std::min(small ? LINES - 1 : LINES, LocalConsole::kRows);
    const int cols = std::min(COLS, LocalConsole::kCols);
    for (int r = 1; r <= rows; ++r) {
      for (int c = 1; c <= cols; ++c) {
        const Cell cell = console.At(r, c);
        wchar_t text[2] = {static_cast<wchar_t>(Cp437ToUnicode(cell.ch)), L'\0'};
        attr_t attrs = A_NORMAL;
        short pair = 0;
        AttributesOf(cell.attr, attrs, pair);
        cchar_t glyph{};
        setcchar(&glyph, text, attrs, pair, nullptr);
        // The bottom-right cell reports an error because the cursor cannot move past it; the
        // cell is drawn all the same.
        mvwadd_wch(stdscr, r - 1, c - 1, &glyph);
      }
    }
    if (small && LINES > 0) DrawSizeNotice();
    curs_set(console.CursorVisible() ? 1 : 0);
    const int row = std::clamp(console.CursorRow(), 1, std::max(rows, 1));
    const int col = std::clamp(console.CursorCol(), 1, std::max(cols, 1));
    wmove(stdscr, row - 1, col - 1);
    wnoutrefresh(stdscr);
    forceRedraw_ = false;
    repaint_ = false;
  }

  void CloseFiles() {
    if (ownedOut_ != nullptr) std::fclose(ownedOut_);
    if (ownedIn_ != nullptr) std::fclose(ownedIn_);
    ownedOut_ = ownedIn_ = nullptr;
    out_ = in_ = nullptr;
  }

  void Close() {
    if (screen_ != nullptr) {
      set_term(screen_);
      if (!suspended_) endwin();
      delscreen(screen_);
      screen_ = nullptr;
    }
    CloseFiles();
  }

  SCREEN* screen_ = nullptr;
  FILE* out_ = nullptr;
  FILE* in_ = nullptr;
  FILE* ownedOut_ = nullptr;
  FILE* ownedIn_ = nullptr;
  std::string device_;
  ColourScheme scheme_ = ColourScheme::None;
  bool suspended_ = false;
  bool lost_ = false;
  bool forceRedraw_ = true;
  bool repaint_ = true;
  unsigned beepsSounded_ = 0;
  unsigned redrawsSeen_ = 0;
  LocalConsole* lastConsole_ = nullptr;
  KeyDecoder decoder_;
};

class CursesRenderer final : public ConsoleRenderer {
 public:
  explicit CursesRenderer(std::shared_ptr<CursesScreen> screen) : screen_(std::move(screen)) {}
  void Present(LocalConsole& console) override { screen_->Present(console); }
  void Suspend() override { screen_->Suspend(); }
  void Resume(LocalConsole& console) override { screen_->Resume(&console); }

 private:
  std::shared_ptr<CursesScreen> screen_;
};

class CursesKeyboard final : public Keyboard {
 public:
  explicit CursesKeyboard(std::shared_ptr<CursesScreen> screen) : screen_(std::move(screen)) {}
  int ReadKey() override { return screen_->ReadKey(); }
  int PollFd() const override { return screen_->InputFd(); }
  bool HungUp() const override { return screen_->Lost(); }

 private:
  std::shared_ptr<CursesScreen> screen_;
};

// Gives the terminal's foreground back to this process after the shell, which (with job
// control) may have left its own process group in front.
void TakeForeground(int fd) {
  if (tcgetpgrp(fd) == getpgrp() || tcgetpgrp(fd) < 0) return;
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGTTOU, &ignore, &old);
  tcsetpgrp(fd, getpgrp());
  sigaction(SIGTTOU, &old, nullptr);
}

class CursesShell final : public Shell {
 public:
  explicit CursesShell(std::shared_ptr<CursesScreen> screen) : screen_(std::move(screen)) {}

  void Run() override {
    const bool wasSuspended = screen_->Suspended();
    screen_->Suspend();
    const char* shell = std::getenv("SHELL");
    if (shell == nullptr || *shell == '\0') shell = "/bin/sh";
    const std::string device = screen_->Device();

    // As system() does: the door ignores the terminal's interrupt keys while the shell owns it.
    struct sigaction ignore {
    }, oldInt{}, oldQuit{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ignore, &oldInt);
    sigaction(SIGQUIT, &ignore, &oldQuit);

    const pid_t pid = fork();
    if (pid == 0) {
      sigaction(SIGINT, &oldInt, nullptr);
      sigaction(SIGQUIT, &oldQuit, nullptr);
      if (!device.empty()) {
        // A new session whose controlling terminal is the sysop's device.
        setsid();
        const int fd = open(device.c_str(), O_RDWR);
        if (fd < 0) _exit(127);
        dup2(fd, 0);
        dup2(fd, 1);
        dup2(fd, 2);
        if (fd > 2) close(fd);
      }
      execl(shell, shell, "-i", static_cast<char*>(nullptr));
      _exit(127);
    }
    if (pid > 0) {
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    if (screen_->InputFd() >= 0 && device.empty()) TakeForeground(screen_->InputFd());
    if (!wasSuspended) screen_->Resume(nullptr);
  }

 private:
  std::shared_ptr<CursesScreen> screen_;
};

}  // namespace

bool IsDeviceOf(const std::string& path, int fd) {
  struct stat named {};
  struct stat open {};
  if (fd < 0 || stat(path.c_str(), &named) != 0 || fstat(fd, &open) != 0) return false;
  return S_ISCHR(named.st_mode) && S_ISCHR(open.st_mode) && named.st_rdev == open.st_rdev;
}

SysopTerminal OpenSysopTerminal(const std::string& device) {
  auto screen = std::make_shared<CursesScreen>();
  SysopTerminal terminal;
  if (!LoadCurses(terminal.failure) || !screen->Open(device, terminal.failure)) return terminal;
  terminal.renderer = std::make_unique<CursesRenderer>(screen);
  terminal.keyboard = std::make_unique<CursesKeyboard>(screen);
  terminal.shell = std::make_unique<CursesShell>(screen);
  return terminal;
}
