#pragma once
// The "C" locale, for numbers in frames, settings and data files whatever
// the user's locale is.
#include <clocale>
#include <locale.h>

inline locale_t CLocaleHandle()
{
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// Switches the calling thread to the "C" locale for the object's lifetime.
class CLocaleScope {
public:
    CLocaleScope() : m_old(uselocale(CLocaleHandle())) {}
    ~CLocaleScope() { uselocale(m_old); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t m_old;
};
