/*
 * Lets a test check a written INI file with a parser other than the program's own, by running a
 * short Python script and splitting its output into a map.
 */
#pragma once
// An INI file as Python's configparser reads it: "section|key" -> value.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "support/TestEnv.h"

namespace {

std::map<std::string, std::string> ReadIniWithConfigparser(const std::string& path)
{
    // optionxform=str keeps the case of the keys, and strict=False accepts a repeated key, whose
    // last value wins.
    const std::string script = "import configparser,sys\n"
                               "c=configparser.RawConfigParser(strict=False,interpolation=None)\n"
                               "c.optionxform=str\n"
                               "c.read(sys.argv[1])\n"
                               "for s in c.sections():\n"
                               "  for k,v in c.items(s): print(s+'|'+k+'\\t'+v)\n";
    std::string out;
    const int rc = korvane::test::RunProgram({"/usr/bin/python3", "-c", script, path}, &out);
    EXPECT_EQ(rc, 0) << out;
    std::map<std::string, std::string> values;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        const size_t tab = line.find('\t');
        // A line without a tab, such as the rest of a multi-line value, is dropped.
        if (tab != std::string::npos)
            values[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return values;
}

} // namespace
