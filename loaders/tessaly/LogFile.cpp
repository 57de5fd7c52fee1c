/*
 * Appends printf-style records to a log file and gives code that holds no log object a way to
 * reach one through an atomic global pointer. LogGeneral formats its arguments and passes the
 * finished text to Write, which filters by level, stamps the local time and opens the file anew
 * for each record. The global only borrows the log: its maker registers and destroys it.
 */
#include "loaders/tessaly/LogFile.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "platform/CLocale.h"
#include "platform/Paths.h"

namespace tessaly {

namespace {

const char* const kTags[] = {" NO LOGS", " ERROR  :", " WARNING:", " INFO   :"};

std::atomic<CLogFile*> g_pGeneralLog {nullptr};

} // namespace

CLogFile::CLogFile(const std::string& folder)
{
    const std::string dir = folder.empty() ? GetStateDir().str() : folder;
    m_strPath = JoinPath(dir, "TessalyGen.log").str();
    m_nLevel = 3;
    Write(3, "#####Log file open#####");
    Write(3, "Log: Log level changed to %d - %s", 3, kTags[3]);
    m_nLevel = 3;
}

CLogFile::~CLogFile()
{
    CLogFile* self = this;
    // Clears the global only while it still points to this log, so one registered since then stays
    // in place.
    g_pGeneralLog.compare_exchange_strong(self, nullptr);
    Write(3, "#####Log file close#####");
}

void SetGeneralLog(CLogFile* log) { g_pGeneralLog = log; }

void LogGeneral(int level, const char* format, ...)
{
    CLogFile* log = g_pGeneralLog;
    if (!log)
        return;
    char message[1024];
    {
        CLocaleScope c;
        va_list args;
        va_start(args, format);
        std::vsnprintf(message, sizeof message, format, args);
        va_end(args);
    }
    // Passed through "%s" so that a percent sign in the finished text is not taken for another
    // conversion.
    log->Write(level, "%s", message);
}

void CLogFile::Write(int level, const char* format, ...)
{
    // With m_nLevel at 3, levels 0 to 3 are written and 4 is dropped; a negative level would index
    // before the start of kTags.
    if (level < 0 || m_nLevel < level)
        return;
    char message[1024];
    {
        CLocaleScope c;
        va_list args;
        va_start(args, format);
        std::vsnprintf(message, sizeof message, format, args);
        va_end(args);
    }
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%m/%d/%y %H:%M:%S", &local);
    FILE* f = std::fopen(m_strPath.c_str(), "ab");
    if (!f)
        return;
    // Windows text mode on disk: CR LF before every record.
    std::fprintf(f, "\r\n%s:%s\"%s\"", stamp, kTags[level > 3 ? 3 : level], message);
    std::fclose(f);
}

} // namespace tessaly
