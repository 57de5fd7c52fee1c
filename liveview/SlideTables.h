#pragma once
// The page tables of the live readings view.

// Allocates and fills the page tables (called once by the main frame).
void BuildSlideTables();
// Frees them (main frame destructor).
void FreeSlideTables();
