#pragma once
// The caption tables of the measured variables.

// Allocates and fills the caption tables (called once by the main frame).
void BuildCaptionTables();
// Frees them (main frame destructor).
void FreeCaptionTables();
