/*
 * Takes the key names of one language.ini section once, at construction, and answers counts and
 * names from that list, while each value is read from the file when asked for.
 */
#include "app/LanguageIni.h"

#include <cstring>

#include "instrument/FileUtils.h"
#include "platform/Paths.h"
#include "platform/Profile.h"

CString CLanguageIni::Path() { return JoinPath(GetProgramDirectory(), "language.ini"); }

CLanguageIni::CLanguageIni(const char* section) : m_strPath(Path()), m_strSection(section)
{
    m_keys = GetPrivateProfileKeyNames(ProgramSection::Named(m_strSection), m_strPath);
}

int CLanguageIni::GetKeyCount(const char* prefix) const
{
    // Both sides are cut to four characters, so "HLP_File" counts each key starting with "HLP_"; a
    // shorter prefix matches only a key equal to it.
    CString p = CString(prefix).Left(4);
    int n = 0;
    for (const CString& k : m_keys)
        if (k.Left(4) == p)
            ++n;
    return n;
}

CString CLanguageIni::GetKeyName(int n) const
{
    if (m_keys.empty() || n < 0)
        return CString();
    if (n >= static_cast<int>(m_keys.size()))
        return m_keys.back();
    return m_keys[static_cast<size_t>(n)];
}

CString CLanguageIni::GetValueAt(int n) const
{
    CString key = GetKeyName(n);
    if (key.IsEmpty())
        return CString();
    return GetValue(key);
}

CString CLanguageIni::GetValue(const char* key) const
{
    return GetPrivateProfileString(ProgramSection::Named(m_strSection), key, "", m_strPath);
}
