#pragma once
// The ".rnc" file type for the desktop: a shared-mime-info type for binary
// .rnc images and a .desktop entry that opens them with the upgrader, in the
// user's data folder. An existing user choice of application is kept.
#include <string>

namespace tessaly {

inline constexpr const char* kRncMimeType = "application/x-tessaly-rnc";

// Writes the files below dataHome (empty: $XDG_DATA_HOME, default
// ~/.local/share) and the default-application choice into configHome's
// mimeapps.list (empty: $XDG_CONFIG_HOME, default ~/.config) unless one is
// there. 1 when every write succeeded; callers may ignore the result.
int RegisterFileType(const char* progId, const char* shortTypeName, const char* longTypeName,
    const char* fileTypeName, const char* extension, const std::string& dataHome = std::string(),
    const std::string& configHome = std::string());

} // namespace tessaly
