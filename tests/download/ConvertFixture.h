#pragma once
// A windowless main frame that records the conversion progress calls, an
// instrument record to set up per test, and the test-side writer of raw
// download files: a setup line, then block lines of a 4-character head and
// data, each ended by CR LF, with the records running on across lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "state/MainFrameState.h"
#include "download/ConvertCommon.h"
#include "state/Instrument.h"
#include "platform/LangStrings.h"
#include "support/AssembledFrameState.h"
#include "support/TestEnv.h"

class ConvertTestFrame : public AssembledFrameState {
public:
    void OpenConversionProgress(int parent) override { calls.push_back("open " + std::to_string(parent)); }
    void SetConversionProgress(int percent) override
    {
        calls.push_back("set " + std::to_string(percent));
        percents.push_back(percent);
    }
    void EndConversionProgress() override { calls.push_back("end"); }
    void ShowLinkError(const CString& text) override { messages.push_back(text.str()); }
    std::vector<std::string> calls;
    std::vector<std::string> messages;
    std::vector<int> percents;
};

class ConvertTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetLangStringTable({{60139, "Date\tTime\t"},
                            {60641, ",ENR,FEN,MMX,HAR,PER,VDR,MAM,EVL,WC1,WC2,WFC,NONE,TC1,TC2,TC3"},
                            {61529, "Converting"},
                            {61539, "1,2,3"}});
        frame = std::make_unique<ConvertTestFrame>();
        // The user's separators come from the locale; tests set their own.
        frame->m_chDateSep = '/';
        frame->m_chTimeSep = ':';
        frame->m_chDecimalSep = '.';
        inst = g_pInstrument;
        ASSERT_NE(inst, nullptr);
        dir = korvane::test::MakeTempDir("conv");
    }
    void TearDown() override
    {
        frame.reset();
        SetLangStringTable({});
    }
    // Serial number (identification code), model name and release text.
    void Identify(const char* serial, const char* model, const char* release)
    {
        inst->m_strSerialNumber = serial;
        inst->m_strModel = model;
        inst->m_strRelease = release;
    }
    std::string Path(const std::string& name) const { return dir + "/" + name; }
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        korvane::test::WriteFileBytes(Path(name), bytes);
        return Path(name);
    }
    // Runs a stream converter into a file that already holds `header`.
    template <class F>
    std::string RunStream(F convert, const std::string& raw, const std::string& header, ConvertResult* result = nullptr)
    {
        std::string out = Path("out.txt");
        korvane::test::WriteFileBytes(out, header);
        std::FILE* f = std::fopen(out.c_str(), "ab");
        EXPECT_NE(f, nullptr);
        ConvertResult r = convert(CString(raw), f);
        std::fclose(f);
        if (result)
            *result = r;
        return korvane::test::ReadFileBytes(out);
    }

    std::unique_ptr<ConvertTestFrame> frame;
    CInstrument* inst = nullptr;
    std::string dir;
};

// Cuts a stream of block data into block lines: a seam (CR LF and the next
// 4-character head) goes in at each of the ascending positions; the last
// line ends with CR LF.
inline std::string WithSeams(const std::string& stream, const std::vector<size_t>& cuts, const char* head = "B0K1")
{
    std::string out;
    size_t from = 0;
    for (size_t cut : cuts) {
        out.append(stream, from, cut - from);
        out += "\r\n";
        out += head;
        from = cut;
    }
    out.append(stream, from, std::string::npos);
    out += "\r\n";
    return out;
}

// Seams every `lineData` characters of the stream (after the first line's).
inline std::string InBlocks(const std::string& stream, size_t firstLine, size_t lineData)
{
    std::vector<size_t> cuts;
    for (size_t at = firstLine; at < stream.size(); at += lineData)
        cuts.push_back(at);
    return WithSeams(stream, cuts);
}
