#pragma once
void ContinuePrompt();        // " Press (ENTER) to Continue ", waits for Enter
void ContinueOrExitPrompt();  // one key, left in lastInput ("E" stops a file display)
