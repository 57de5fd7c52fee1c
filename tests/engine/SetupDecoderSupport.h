#pragma once
// Support of the setup-decoder tests: a frame that records the window hooks
// the decoder calls, the English pack's list strings, and the settings file
// read back with Python's configparser.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "EngineTestFrame.h"
#include "platform/Profile.h"
#include "support/IniRead.h"
#include "support/TestEnv.h"

class DecoderTestFrame : public EngineTestFrame {
public:
    void UpdateStatusBar(const CString& serial, const CString& model, const CString& wiring) override
    {
        astrStatus.push_back(serial + "|" + model + "|" + wiring);
    }
    void RecalcActiveViewScale() override { ++nRescale; }
    void UpdateCommandPanelButtons() override { ++nPanelUpdates; }
    void UpdateActiveDocumentViews() override { ++nViewUpdates; }
    void EnableProgrammingModeControls() override { ++nModeControls; }
    // The savers of the recording setups: the text each one got.
    void SaveVdropSetup(CString value) override { astrSaved.push_back("VDROP " + value); }
    void SaveMmavgSetup(CString& value) override { astrSaved.push_back("MMAVG " + value); }
    void SaveWcapSetup(CString& value) override { astrSaved.push_back("WCAP " + value); }

    std::vector<CString> astrStatus;
    std::vector<CString> astrSaved;
    int nRescale = 0;
    int nPanelUpdates = 0;
    int nViewUpdates = 0;
    int nModeControls = 0;
};

// The English pack's strings (id TAB text) of the named source files.
inline void LoadEnglishStrings(std::initializer_list<const char*> files)
{
    for (const char* file : files) {
        std::istringstream in(korvane::test::ReadFileBytes(std::string(KORVANE_TEST_SOURCE_DIR) + "/lang/English/" + file));
        std::string line;
        while (std::getline(in, line)) {
            size_t tab = line.find('\t');
            if (tab != std::string::npos)
                SetLangString(static_cast<UINT>(AtoiC(line.substr(0, tab).c_str())), CString(line.substr(tab + 1)));
        }
    }
}

class SetupDecoderTestBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::remove(korvane::test::ProfilePath().c_str());
        LoadEnglishStrings({"strings.txt", "strings-decoder.txt"});
    }
    void TearDown() override { std::remove(korvane::test::ProfilePath().c_str()); }

    // Model name, identification code and release of the connected instrument.
    void Select(const char* model, const char* serial = "", const char* release = "")
    {
        CInstrument& inst = *g_pInstrument;
        inst.m_strModel = model;
        inst.m_strSerialNumber = serial;
        inst.m_strRelease = release;
    }
    void Decode(const char* text)
    {
        g_pInstrument->m_strSetupString = text;
        frame.DecodeSetupString();
    }
    // Decodes and reads the whole settings file back.
    IniMap DecodeAndRead(const char* text)
    {
        Decode(text);
        return ReadIniWithPython();
    }
    static std::string Key(const IniMap& ini, const std::string& section, const std::string& key)
    {
        auto s = ini.find(section);
        if (s == ini.end())
            return "<none>";
        auto k = s->second.find(key);
        return k == s->second.end() ? "<none>" : k->second;
    }

    DecoderTestFrame frame;
};
