/*
 * Runs a short Python script over the profile file and rebuilds its sections and keys from the
 * script's output, so tests can compare them.
 */
#pragma once
// The settings file as another reader sees it: Python's configparser.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <sstream>
#include <string>

#include "support/TestEnv.h"

// Sections and keys as configparser reads them (key case kept).
using IniMap = std::map<std::string, std::map<std::string, std::string>>;

inline IniMap ReadIniWithPython()
{
    IniMap ini;
    const std::string path = korvane::test::ProfilePath();
    // A missing or unreadable file gives an empty map without a test failure.
    if (access(path.c_str(), R_OK) != 0)
        return ini;
    // Without interpolation a percent sign stays plain text, strict=False lets a repeated key take
    // its last value, and Latin-1 decodes any byte.
    const char* script = "import configparser, sys\n"
                         "cp = configparser.ConfigParser(interpolation=None, strict=False)\n"
                         "cp.optionxform = str\n"
                         "cp.read(sys.argv[1], encoding='latin-1')\n"
                         "for s in cp.sections():\n"
                         "    for k, v in cp.items(s):\n"
                         "        sys.stdout.write(s + '\\x1f' + k + '\\x1f' + v + '\\n')\n";
    std::string out;
    EXPECT_EQ(korvane::test::RunProgram({"/usr/bin/python3", "-c", script, path}, &out), 0) << out;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        size_t a = line.find('\x1f'), b = line.find('\x1f', a + 1);
        // Continuation lines of a multi-line value carry no separators and are dropped, so only
        // its first line is kept.
        if (a == std::string::npos || b == std::string::npos)
            continue;
        ini[line.substr(0, a)][line.substr(a + 1, b - a - 1)] = line.substr(b + 1);
    }
    return ini;
}
