#pragma once
// Where the program's files live on Linux.
#include "platform/CString.h"

// $XDG_CONFIG_HOME/korvane (default ~/.config/korvane); created on demand.
// Holds "kor_vane.ini" and the files kept in "the Windows directory".
CString GetSettingsDir();

// $XDG_STATE_HOME/korvane (default ~/.local/state/korvane); created on demand.
// Takes the files meant for the program directory when that is read-only.
CString GetStateDir();

// Full path of the running executable.
CString GetExecutablePath();

// The installation's data folder: $KORVANE_PROGRAM_DIR when set, else the
// executable's folder when it holds "language.ini", else <exe>/../share/korvane.
CString GetDataDirectory();

// A folder for files the program writes next to its data: the data folder
// when writable, else the state folder.
CString GetWritableProgramDirectory();

// Joins folder and name with "/" (no doubled separator).
CString JoinPath(const CString& dir, const CString& name);

BOOL FileExists(const CString& path);
BOOL DirectoryIsWritable(const CString& path);
// mkdir -p; TRUE when the folder exists afterwards.
BOOL MakeDirectories(const CString& path);
