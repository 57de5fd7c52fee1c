#pragma once
// Numbered window texts of the boot-mode loader ("#NNN#=text" language
// files) and the list of language files found.
#include <vector>

#include "platform/CString.h"

constexpr int kLanguageEntries = 201;
constexpr int kLanguageNames = 21;
// Entries with a built-in text: 1 to 41.
constexpr int kBuiltInTexts = 41;

class CLanguageTable {
public:
    CLanguageTable();
    // 0 when the folder holds no ".lng" file, else the number found + 1.
    int FindFiles(const CString& folder);
    // Resets to the built-in texts, then reads the file of that language name.
    BOOL Load(const CString& name);

    const CString& operator[](int n) const;
    static const char* BuiltIn(int n);

    CString folder;
    CString names[kLanguageNames];

private:
    void Reset();
    CString strings[kLanguageEntries];
    std::vector<CString> m_files;  // file names behind names[1..]
};
