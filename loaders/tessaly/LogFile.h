#pragma once
// The upgrader's general log "TessalyGen.log" in the state folder: each
// record is appended by opening, writing and closing the file, so the file
// is complete after every record.
#include <string>

namespace tessaly {

class CLogFile {
public:
    // Writes the opening records; an empty folder means the state folder.
    explicit CLogFile(const std::string& folder = std::string());
    virtual ~CLogFile();
    CLogFile(const CLogFile&) = delete;
    CLogFile& operator=(const CLogFile&) = delete;

    // Appends one record when level is at most the log's level.
    void Write(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    const std::string& GetPath() const { return m_strPath; }

private:
    std::string m_strPath;
    int m_nLevel = 3;
};

// The program's one general log, once the program has made it; records of
// what the transfer dropped go there. Null (the tests) writes nothing.
void SetGeneralLog(CLogFile* log);
void LogGeneral(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

} // namespace tessaly
