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
#include "support/TestEnv.h"

namespace ramtest {

using IniMap = std::map<std::string, std::map<std::string, std::string>>;

inline IniMap ReadIniWithPython()
{
    IniMap ini;
    const std::string path = korvane::test::ProfilePath();
    if (access(path.c_str(), R_OK) != 0)
        return ini;
    const char* script = "import configparser, sys\n"
                         "cp = configparser.ConfigParser(interpolation=None, strict=False)\n"
                         "cp.optionxform = str\n"
                         "cp.read(sys.argv[1], encoding='latin-1')\n"
                         "for s in cp.sections():\n"
                         "    for k, v in cp.items(s):\n"
                         "        sys.stdout.write(s + '\\x1f' + k + '\\x1f' + v + '\\n')\n";
    std::string out;
    EXPECT_EQ(korvane::test::RunProgram({"/usr/bin/python3", "-c", script, path}, &out), 0) << out;
    size_t at = 0;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos)
            end = out.size();
        const std::string line = out.substr(at, end - at);
        const size_t a = line.find('\x1f'), b = line.find('\x1f', a + 1);
        if (a != std::string::npos && b != std::string::npos)
            ini[line.substr(0, a)][line.substr(a + 1, b - a - 1)] = line.substr(b + 1);
        at = end + 1;
    }
    return ini;
}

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
