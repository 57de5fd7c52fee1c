/*
 * Looks up separators in the profile first and falls back to the C library's locale data, which is
 * held in one process-wide cache. A snapshot of environment variables decides when that cache is
 * reloaded, and its mutex is taken before every refresh. The generation counter lives beside the
 * cached separators, so a change of locale or of profile moves the same number.
 */
#include "platform/Intl.h"

#include <cstdlib>
#include <langinfo.h>
#include <locale.h>
#include <mutex>
#include <string>
#include <strings.h>

#include "platform/Profile.h"

namespace {

// First character of a date or time format that is not part of a field.
CString SeparatorOf(const char* fmt)
{
    if (!fmt)
        return CString();
    for (const char* p = fmt; *p; ++p) {
        if (*p == '%') {
            // Steps over the conversion letter, so "%d.%m.%Y" gives "."; the test keeps a lone
            // final '%' from carrying p past the terminator.
            if (p[1])
                ++p;
            continue;
        }
        if (*p != ' ')
            return CString(*p);
    }
    return CString();
}

CString ReadUserLocale(const char* key)
{
    // A separate locale object leaves the process's own locale untouched. Its strings must be
    // copied into out before freelocale releases it.
    locale_t loc = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
    if (!loc)
        return CString();
    CString out;
    if (strcasecmp(key, "sDecimal") == 0)
        out = CString(nl_langinfo_l(RADIXCHAR, loc)).Left(1);
    else if (strcasecmp(key, "sDate") == 0)
        out = SeparatorOf(nl_langinfo_l(D_FMT, loc));
    else if (strcasecmp(key, "sTime") == 0)
        out = SeparatorOf(nl_langinfo_l(T_FMT, loc));
    freelocale(loc);
    return out;
}

// The environment that picks the user's locale: loading a locale costs far
// more than an answer's work, so its separators are kept until this changes.
std::string LocaleEnvironment()
{
    std::string env;
    for (const char* name : {"LC_ALL", "LC_NUMERIC", "LC_TIME", "LANG"}) {
        const char* v = getenv(name);
        env += v ? v : "";
        // The marker keeps neighbouring values apart: "de" in LC_ALL alone and "de" in LC_NUMERIC
        // alone give different snapshots.
        env += '\x01';
    }
    return env;
}

struct LocaleCache {
    std::mutex mutex;
    std::string environment;
    bool valid = false;
    CString decimal, date, time;
    unsigned long generation = 0;
    unsigned long profileGeneration = 0;
    bool profileSeen = false;
};

LocaleCache& Cache()
{
    static LocaleCache cache;
    return cache;
}

// Brings the cache up to date with the environment; the caller holds the lock.
void RefreshLocale(LocaleCache& c)
{
    std::string env = LocaleEnvironment();
    if (c.valid && env == c.environment)
        return;
    c.environment = std::move(env);
    c.decimal = ReadUserLocale("sDecimal");
    c.date = ReadUserLocale("sDate");
    c.time = ReadUserLocale("sTime");
    c.valid = true;
    ++c.generation;
}

CString FromUserLocale(const char* key)
{
    LocaleCache& c = Cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    RefreshLocale(c);
    if (strcasecmp(key, "sDecimal") == 0)
        return c.decimal;
    if (strcasecmp(key, "sDate") == 0)
        return c.date;
    if (strcasecmp(key, "sTime") == 0)
        return c.time;
    return CString();
}

} // namespace

unsigned long GetIntlGeneration()
{
    // Fetched before locking, so the profile code is not called with the cache mutex held.
    const unsigned long profile = GetProfileGeneration();
    LocaleCache& c = Cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    RefreshLocale(c);
    // profileSeen makes the first call count as a change even if the profile generation is 0.
    if (!c.profileSeen || c.profileGeneration != profile) {
        c.profileSeen = true;
        c.profileGeneration = profile;
        ++c.generation;
    }
    return c.generation;
}

CString GetIntlSetting(const char* key, const char* defaultValue)
{
    static const char kUnset[] = "\x01";
    CString v = GetProfileString("intl", key, kUnset);
    // An empty value in the file falls through to the locale just as a missing key does.
    if (v != kUnset && !v.IsEmpty())
        return v;
    CString fromLocale = FromUserLocale(key);
    if (!fromLocale.IsEmpty())
        return fromLocale;
    return CString(defaultValue);
}
