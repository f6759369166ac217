#pragma once
// Both boards, scores.fmt rebuilt; returns, and the game goes to the main menu.
void ShowScoreboards();
