#pragma once
// Counting running copies of a program for the loaders' single-instance rule.
#include "platform/CString.h"

// Running processes whose executable name equals name, without regard to
// case (a path that merely holds the word does not count).
int CountProcessesNamed(const CString& name);
// Waits up to waitMs for the copies named name to fall to at most count (a
// copy closed a moment ago may still be ending); whether they did.
bool WaitForCopiesAtMost(const CString& name, int count, int waitMs);
