#pragma once
// Start-up chores of the window toolkit.

// The toolkit switches the process to the user's locale; numbers in frames,
// settings and data files must stay in "C", so put LC_NUMERIC back.
void RestoreNumericLocale();
