#pragma once
// Shared by the RAM setup tests: instruments of the models they need, the
// settings file read back with Python's configparser.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>

#include <wx/app.h>

#include "platform/Profile.h"
#include "platform/ui/LanguagePack.h"
#include "state/Instrument.h"
#include "support/IniRead.h"
#include "support/TestEnv.h"

namespace ramtest {

using ::IniMap;
using ::ReadIniWithPython;

inline std::string IniKey(const IniMap& ini, const std::string& section, const std::string& key)
{
    auto s = ini.find(section);
    if (s == ini.end())
        return "<none>";
    auto k = s->second.find(key);
    return k == s->second.end() ? "<none>" : k->second;
}

inline void ClearProfile() { std::remove(korvane::test::ProfilePath().c_str()); }

// A connected instrument of the model, release and memory size.
inline void MakeInstrument(CInstrument& in, const char* model, const char* serial, const char* release,
                           const char* ramSize)
{
    in.m_strModel = model;
    in.m_strSerialNumber = serial;
    in.m_strRelease = release;
    in.m_strRamSize = ramSize;
    in.m_bConnected = 1;
}
inline void MakeKdx9300(CInstrument& in, const char* ramSize = "2 M", const char* release = "2.00")
{
    MakeInstrument(in, "KDX 9300", "WXAH00123", release, ramSize);
}

} // namespace ramtest
