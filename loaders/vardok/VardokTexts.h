#pragma once
// The 44 window texts of the flash client: built-in English, replaced line by
// line from a ".lng" file of exactly that many lines.
#include <array>
#include <functional>

#include "platform/CString.h"

constexpr int kVardokTextCount = 44;

class CVardokTexts {
public:
    CVardokTexts();
    // Text n, 1-based; empty outside 1..44.
    const CString& operator[](int n) const;
    void Set(int n, const CString& text);

    // Loads folder/fileName. A missing file reports "Unable to open language
    // files!" through onError and keeps the built-ins; a short file falls back
    // to "english.lng", and a short "english.lng" keeps the built-ins.
    void Load(const CString& folder, const CString& fileName, const std::function<void(const CString&)>& onError);

    static const char* BuiltIn(int n);

private:
    void AssignBuiltIns();
    std::array<CString, kVardokTextCount + 1> m_text;
};
