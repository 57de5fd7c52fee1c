#include "platform/Intl.h"

#include <langinfo.h>
#include <locale.h>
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
            if (p[1])
                ++p;
            continue;
        }
        if (*p != ' ')
            return CString(*p);
    }
    return CString();
}

CString FromUserLocale(const char* key)
{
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

} // namespace

CString GetIntlSetting(const char* key, const char* defaultValue)
{
    static const char kUnset[] = "\x01";
    CString v = GetProfileString("intl", key, kUnset);
    if (v != kUnset && !v.IsEmpty())
        return v;
    CString fromLocale = FromUserLocale(key);
    if (!fromLocale.IsEmpty())
        return fromLocale;
    return CString(defaultValue);
}
