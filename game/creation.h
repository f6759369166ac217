#pragma once
// A new caller's wrestler: the creation dialogue, appended as the next record. Sets
// CallerRecordNumber; the game goes on at the main menu.
void CreateWrestler();
