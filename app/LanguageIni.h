#pragma once
// Reader of one section of "language.ini" in the program directory.
#include <vector>

#include "platform/CString.h"

class CLanguageIni {
public:
    explicit CLanguageIni(const char* section);

    // Keys whose first four characters equal those of prefix (case-sensitive).
    int GetKeyCount(const char* prefix) const;
    // Name of the n-th key (0-based); the last key when n is past the end;
    // empty when the section has no keys.
    CString GetKeyName(int n) const;
    CString GetValueAt(int n) const;
    CString GetValue(const char* key) const;

    static CString Path();

private:
    CString m_strPath;
    CString m_strSection;
    std::vector<CString> m_keys;
};
