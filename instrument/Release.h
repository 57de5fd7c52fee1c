#pragma once
// Release comparisons and the list of supported models.
// A release text starts with its number (digit, point, two digits); option
// letters follow at fixed positions and never take part in a comparison.
// Both sides are compared in single precision, so the text "1.16" equals the
// literal 1.16f.
#include "platform/CString.h"
#include "platform/Types.h"

// The text's number (cut two places after its first point, or to its first
// two characters when it has no point) >= release.
BOOL IsReleaseAtLeast(float release, CString text);
// The number of the text's first four characters < release.
BOOL IsReleaseBelow(float release, CString text);
// The number of the text's first four characters == release.
BOOL IsReleaseEqual(float release, CString text);

// One of the model names the program knows (exact, case-sensitive).
BOOL IsKnownModelName(const CString& name);
// Stores the code as the current instrument's serial number, then tells
// whether it names a supported instrument.
BOOL IsSupportedIdCode(const CString& code);
