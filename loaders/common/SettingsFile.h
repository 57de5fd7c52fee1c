#pragma once
// Key/value settings file of the loaders: lines `key= "value"`, read and
// rewritten whole on every access so two program copies see each other's writes.
#include <string>
#include <vector>

#include "platform/CString.h"

class CSettingsFile {
public:
    struct Record {
        CString key;
        CString value;
        int number = 0;
        // The file line it was read from.
        size_t line = 0;
    };

    // Full path of the file.
    void SetPath(const CString& path) { m_strPath = path; }
    const CString& GetPath() const { return m_strPath; }

    // TRUE when the file could be opened; fills the record table.
    BOOL Load();
    // TRUE when the file holds the key; then m_strKey/m_strValue/m_nNumber are its record.
    BOOL ReadKey(const CString& key);
    // Stores text, or the number in decimal when text is empty. FALSE when
    // the file cannot be written or the key or value could break the line
    // structure (a quote, '=' in the key, CR or LF).
    BOOL WriteKey(const CString& key, const CString& text, int number);

    // Value when present, else the fallback.
    CString GetString(const CString& key, const CString& fallback);

    // The number rule of the file: digits 0-9 only, else 0.
    static int ParseNumber(const CString& value);

    CString m_strKey;
    CString m_strValue;
    int m_nNumber = 0;

    const std::vector<Record>& Records() const { return m_records; }

private:
    CString m_strPath;
    std::vector<Record> m_records;
    // Every line of the file as read: a write replaces only its own line.
    std::vector<std::string> m_lines;
};
