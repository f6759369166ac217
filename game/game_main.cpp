#include "game/game_main.h"

#include <new>
#include <string>

#include "door/boxit.h"
#include "door/detect_ansi.h"
#include "door/display.h"
#include "door/file_display.h"
#include "door/open_door.h"
#include "door/prompts.h"
#include "door/report_error.h"
#include "door/services.h"
#include "door/session.h"
#include "game/creation.h"
#include "game/game_io.h"
#include "game/main_menu.h"
#include "game/match_state.h"
#include "game/news.h"
#include "game/player_file.h"
#include "game/scoreboards.h"
#include "platform/error_codes.h"
#include "platform/files.h"
#include "platform/number_text.h"

namespace {

void ShowTitle() {
  doorSession.node.activity = "title screens";
  ClearScreen(0);
  const std::string rule(77, '-');
  ShowLine(rule, 8);
  ShowLine(" Quillmoor's Tanglemat Version 1.0 - a wrestling door, one caller at a time", 13);
  ShowLine(" Support board: The Turnbuckle Exchange, where new versions are posted first", 13);
  ShowLine(rule, 8);
  ShowTextFile(doorSession.terminal.ansiMode != 0 ? "open.ans" : "open.asc", 0, 0);
  ContinuePrompt();

  // A plain caller gets the box row by row with both lines in their places inside it.
  DrawForPlainCaller(10, 10, 20, 70, [] {
    DrawBox({.top = 10,
             .left = 10,
             .bottom = 20,
             .right = 70,
             .style = 1,
             .frameFg = 9,
             .fillFg = 8,
             .fillChar = ' ',
             .shadowBg = 0});
    Show(" @BBS   :@ " + doorSession.board.bbsName,
         {.fg = 12, .row = 15, .col = 15, .codes = true});
    Show(" @SysOp :@ " + doorSession.board.sysopFirstName + " " + doorSession.board.sysopLastName,
         {.fg = 12, .row = 16, .col = 15, .codes = true});
  });
  ContinuePrompt();
}

void SeedWithNotice() {
  ClearScreen(0);
  // The sysop's console only: the caller never sees the file being set up.
  if (doorSession.terminal.localDisplay == -1) {
    Console().PutText(doorSession.cursor.row, doorSession.cursor.col,
                      "Initializing Artificial Intelligent Wrestlers...", 0x03);
  }
  // Drawn now: the screens are otherwise brought up to date only when the door next waits, and
  // by then the notice is cleared again.
  FlushScreens();
  SeedPlayerFile();
}

[[noreturn]] void PlayGame() {
  ShowTitle();
  if (!FileExists("PLAYER.DAT")) SeedWithNotice();
  ClearScreen(0);
  const std::optional<int32_t> found = FindCallerRecord(WrestlerOwner(callerInfo));
  const std::string owner = TrimRight(FixedField(WrestlerOwner(callerInfo), 30));
  if (!found) {
    NoteFirstVisit(owner);
    CreateWrestler();
    RunGame(GameStep::MainMenu);
  }
  matchState.CallerRecordNumber = *found;
  matchState.CallerOwner = TrimRight(FixedField(callerInfo.userName, 30));
  ShowLine(" Welcome Back " + callerInfo.userName + " !", 14);
  ShowLine("       C'mon Boy... Get Pumped UP!!", 13);
  ShowLine("           Now Go in There and Kick Some Major Butt!!", 12);
  ContinuePrompt();
  ShowNewsAfterWelcome(owner);
  RunGame(GameStep::ScoreboardQuestion);
}

// The detection line's first cell: CP437's small square on the sysop's console. The caller's
// character set is known only after detection, and a UTF-8 terminal would show the raw byte as
// a replacement cell: the caller gets an ASCII stand-in in the same cell and colour.
void ShowDetectionMarker() {
  TerminalMode& t = doorSession.terminal;
  if (t.localMode != 0) {
    ShowLine("\xFE", 8, 0);
    return;
  }
  const int16_t row = doorSession.cursor.row, col = doorSession.cursor.col;
  const int16_t display = t.localDisplay;
  t.localDisplay = 0;
  ShowLine("*", 8, 0);
  t.localDisplay = display;
  doorSession.cursor.row = row;
  doorSession.cursor.col = col;
  t.localMode = 1;  // the console's copy only
  ShowLine("\xFE", 8, 0);
  t.localMode = 0;
}

}  // namespace

void GameMain(const std::string& commandLine) {
  doorSession.board.doorName = "Quillmoor's Tanglemat ";
  doorSession.board.doorVersion = "1.0.0";
  doorSession.board.gameFiles = {kPlayerFileName, kScoresFileName};
  doorSession.timing.inactivitySeconds = 15000;

  // The program-wide error handler: every fault is logged and ends the door. It stands from the
  // start, so a fault before the title screens cannot end the program some other way either.
  try {
    Console().Clear();
    OpenDoor(commandLine);

    ClearScreen(0);
    ShowDetectionMarker();
    ShowLine("Detecting Graphics..", 3);
    // Drawn now, so the sysop sees it even when detection has nothing to wait for.
    FlushScreens();
    OpenNodeMonitor();
    DetectAnsi();
    if (doorSession.terminal.ansiMode != 0) doorSession.terminal.colourMode = -1;

    PlayGame();
  } catch (const FileFault& fault) {
    ReportError(fault.location, fault.errorNumber, fault.what());
  } catch (const std::bad_alloc&) {
    ReportError(kLocationGame, kOutOfMemory, "out of memory");
  }
}
