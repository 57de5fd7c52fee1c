/*
 * Reads and rewrites a file of quoted values through two tables kept in step: the raw lines, and
 * records that each point to their line. ReadKey and WriteKey both reload first, so neither relies
 * on what an earlier call left behind. WriteKey changes one line in memory, then writes them all
 * to a temporary file that replaces the old one.
 */
#include "loaders/common/SettingsFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fstream>
#include <unistd.h>

int CSettingsFile::ParseNumber(const CString& value)
{
    if (value.IsEmpty())
        return 0;
    long long n = 0;
    for (int i = 0; i < value.GetLength(); ++i) {
        char c = value[i];
        if (c < '0' || c > '9')
            return 0;
        // Growth stops once n reaches INT_MAX, so long long cannot overflow, yet later characters
        // are still checked: 99999999999 gives INT_MAX, 99999999999x gives 0.
        if (n < INT_MAX)
            n = n * 10 + (c - '0');
    }
    return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

BOOL CSettingsFile::Load()
{
    m_records.clear();
    m_lines.clear();
    std::ifstream in(m_strPath.str(), std::ios::binary);
    if (!in)
        return FALSE;
    std::string line;
    while (std::getline(in, line)) {
        m_lines.push_back(line);
        // The key ends at the first '='; the value stands between the first
        // two quotes after it.
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        size_t q1 = line.find('"', eq + 1);
        if (q1 == std::string::npos)
            continue;
        size_t q2 = line.find('"', q1 + 1);
        if (q2 == std::string::npos)
            continue;
        Record r;
        CString key(line.substr(0, eq));
        // Spaces before the '=' do not count: baud = "9600" is stored under baud.
        key.Remove(' ');
        r.key = key;
        r.value = CString(line.substr(q1 + 1, q2 - q1 - 1));
        r.number = ParseNumber(r.value);
        r.line = m_lines.size() - 1;
        m_records.push_back(std::move(r));
    }
    return TRUE;
}

BOOL CSettingsFile::ReadKey(const CString& key)
{
    // A file that cannot be opened leaves m_strKey, m_strValue and m_nNumber as they were; a
    // missing key resets them.
    if (!Load())
        return FALSE;
    for (const Record& r : m_records) {
        // The first record wins when a key occurs twice; WriteKey stops at the first too, so both
        // use the same line.
        if (r.key == key) {
            m_strKey = r.key;
            m_strValue = r.value;
            m_nNumber = r.number;
            return TRUE;
        }
    }
    m_strKey = key;
    m_strValue.Empty();
    m_nNumber = 0;
    return FALSE;
}

CString CSettingsFile::GetString(const CString& key, const CString& fallback)
{
    return ReadKey(key) ? m_strValue : fallback;
}

BOOL CSettingsFile::WriteKey(const CString& key, const CString& text, int number)
{
    // A quote, CR or LF in a value (or '=' in a key) would change what the
    // next read finds, so such values are refused rather than stored.
    if (key.IsEmpty() || key.FindOneOf("=\"\r\n ") >= 0 || text.FindOneOf("\"\r\n") >= 0)
        return FALSE;
    CString value = text.IsEmpty() ? FormatC("%d", number) : text;
    // A file that does not exist yet leaves both tables empty, and the key is then appended as its
    // first line.
    Load();
    const std::string own = key.str() + "= \"" + value.str() + "\"";
    bool found = false;
    for (Record& r : m_records) {
        if (r.key == key) {
            r.value = value;
            r.number = ParseNumber(value);
            m_lines[r.line] = own;
            found = true;
            break;
        }
    }
    if (!found) {
        m_lines.push_back(own);
        // The line is pushed first, so its index is size() - 1.
        m_records.push_back(Record{key, value, ParseNumber(value), m_lines.size() - 1});
    }

    // Write beside the file, then rename: a crash never leaves half a file.
    std::string tmp = m_strPath.str() + ".tmp" + std::to_string(getpid());
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out)
            return FALSE;
        for (const std::string& line : m_lines)
            out << line << "\n";
        out.flush();
        // Tested after the flush, so a write error shows here, before the rename replaces the old
        // file.
        if (!out) {
            out.close();
            std::remove(tmp.c_str());
            return FALSE;
        }
    }
    if (std::rename(tmp.c_str(), m_strPath.c_str()) != 0) {
        std::remove(tmp.c_str());
        return FALSE;
    }
    return TRUE;
}
