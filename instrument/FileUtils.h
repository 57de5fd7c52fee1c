#pragma once
// Path, file and action-log helpers shared by the dialogs and subsystems.
// Paths use "/" on this system.
#include "platform/CString.h"

// Full path of the program file.
CString GetModulePath();
// The program directory (the installation's data folder), no trailing "/".
CString GetProgramDirectory();

// The part before the last "/"; empty when there is none.
CString DirectoryOfPath(const CString& path);
// The part after the last "/"; the whole text when there is none.
CString FileNameOfPath(const CString& path);
// Drive letters do not exist here: always empty.
CString DriveOfPath(const CString& path);

CString GetCurrentDir();
void ChangeDirectory(const CString& directory);

// Shortens a path in place to at most maxLength characters for display,
// keeping its start and its file name ("/home/.../data/file.txt").
void ShortenPathForDisplay(CString& path, int maxLength);

// TRUE when the file exists: an absolute path as given, a bare name in the
// program directory or the current directory.
BOOL IsFileOnSearchPath(const CString& fileName);

// Appends the text to the file (made when missing); false (errno set) when
// the file cannot be opened or the text was not written whole.
bool AppendToFile(const CString& path, const CString& text);

// Appends the source's lines to the destination, then deletes the source.
// FALSE (and both files untouched) when a file cannot be opened; FALSE too
// when the copy fails part-way, and then the source is kept.
BOOL AppendTextFile(const CString& destination, const CString& source);

// No special operation exists any more; callers keep their normal branch.
inline BOOL IsSpecialOperationActive() { return FALSE; }

inline BOOL CanCloseMainWindow() { return TRUE; }
