#pragma once
// A main-frame state without windows for the download-chain tests: it
// records the windows the chain opens and answers its questions from a
// script. The fixture gives each test its own program folder (where the raw
// files go), an instrument of a chosen model and the requests as the link
// would build them.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "state/MainFrameState.h"
#include "state/EngineCommand.h"
#include "instrument/Identity.h"
#include "state/Instrument.h"
#include "instrument/SharedText.h"
#include "link/Frame.h"
#include "link/LinkGlobals.h"
#include "platform/LangStrings.h"
#include "platform/Profile.h"
#include "support/AssembledFrameState.h"
#include "support/TestEnv.h"

// The raw files the chain handed to the conversion (whose save dialog
// the test frames cancel).
inline std::vector<CString>& ConvertedRawFiles()
{
    static std::vector<CString> files;
    return files;
}

namespace korvane::test {

template <class T>
T* FakeWindow()
{
    static char storage;
    return reinterpret_cast<T*>(&storage);
}

class ChainFrame : public AssembledFrameState {
public:
    ChainFrame() { FillCommandTable(); }

    // The save dialog is cancelled unless a folder for the tables is set.
    BOOL AskConversionOutputPath(const CString&, const CString& name, const CString&, const CString&, BOOL,
                                 CString* path) override
    {
        ConvertedRawFiles().push_back(m_strDownloadFile);
        if (tableFolder.empty())
            return FALSE;
        *path = (tableFolder + "/" + name.str()).c_str();
        return TRUE;
    }

    void OpenDownloadProgressDlg(int parent, const CString& line2) override
    {
        opened.emplace_back(parent, line2.str());
        m_pProgressDlg = FakeWindow<CProgressDlg>();
    }
    void SetDownloadProgressLines(const CString&, const CString& line2, const CString&) override
    {
        lines.push_back(line2.str());
    }
    void SetDownloadProgressBar(int percent) override { bars.push_back(percent); }
    void StepDownloadProgressAnimation() override { ++animationSteps; }
    void CloseProgressDlg() override
    {
        ++progressClosed;
        m_pProgressDlg = nullptr;
    }
    BOOL AskDownloadQuestion(int parent, const CString& text, const CString& caption, BOOL) override
    {
        questions.push_back(text.str());
        questionParents.push_back(parent);
        questionCaptions.push_back(caption.str());
        pausedDuringQuestion.push_back(m_bLinkPaused);
        if (answers.empty())
            return FALSE;
        const bool ok = answers.front();
        answers.pop_front();
        return ok;
    }
    void ShowDownloadMessage(int, const CString& text, const CString&) override
    {
        messages.push_back(text.str());
        pausedDuringMessage.push_back(m_bLinkPaused);
    }
    void EraseSelectedFlashFiles() override { ++eraseOffers; }

    std::vector<std::pair<int, std::string>> opened;
    std::vector<std::string> lines;
    std::vector<int> bars;
    int animationSteps = 0;
    int progressClosed = 0;
    std::vector<std::string> questions;
    std::vector<int> questionParents;
    std::vector<std::string> questionCaptions;
    std::vector<BOOL> pausedDuringQuestion;
    std::deque<bool> answers;
    std::vector<std::string> messages;
    std::vector<BOOL> pausedDuringMessage;
    int eraseOffers = 0;
    std::string tableFolder;
};

class ChainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = MakeTempDir("prog");
        setenv("KORVANE_PROGRAM_DIR", m_dir.c_str(), 1);
        WriteFileBytes(ProfilePath(), "");
        for (int n = 1; n <= 8; ++n)
            WriteProfileString("COM PORTS", FormatC("COM%d", n), "/nonexistent/korvane-tty");
        SetLangStringTable({});
        SetLangString(60641, ",ENR,FEN,MMX,HAR,PER,VDR,MAM,EVL,WC1,WC2,WFC,NON,TC1,TC2,TC3");
        SetLangString(60666, "Energy files|*.enr|Flash files|*.fen|Minmax files|*.mmx|Harmonic files|*.har|"
                             "Periodic files|*.per|Vdrop files|*.vdr|Mam files|*.mam|Event files|*.evl");
        SetLangString(60643, "No @ data");
        SetLangString(60644, "Refused @ data");
        SetLangString(60650, "Loading @");
        SetLangString(60651, "Wait");
        SetLangString(60652, "Damaged twice");
        SetLangString(60648, "Erase?");
        SetLangString(60646, "Erasing");
        SetLangString(60255, "Download");
        SetLangString(59642, "Energy area");
        SetLangString(61503, "Mam area");
        SetLangString(453, "Event area");
        SetLangString(454, "Sample area");
        g_nLinkState = LINK_PREPARE;
        g_nCurrentCommand = g_nNextCommand = 0;
        g_bMemoryDownloadActive = g_bQueuedJob = g_bSendNextQueued = FALSE;
        for (int& entry : g_anCommandQueue)
            entry = 0;
        ConvertedRawFiles().clear();
        frame.reset(); // one main frame at a time: it owns the instrument record
        frame = std::make_unique<ChainFrame>();
        frame->m_bLinkPaused = FALSE;
    }
    void TearDown() override
    {
        frame.reset();
        g_bMemoryDownloadActive = FALSE;
    }

    // The connected instrument, by its serial number (its model follows).
    void Connect(const std::string& serial, const std::string& release = "2.15")
    {
        WriteProfileString("COM", "Serial Number", serial.c_str());
        g_pInstrument->m_strSerialNumber = serial.c_str();
        g_pInstrument->m_strRelease = release.c_str();
        g_pInstrument->m_strModel = ModelNameFromIdCode(serial.c_str());
        m_serial = serial;
    }

    // The command text of the request the link would send for a command.
    std::string RequestText(int command) const
    {
        BuildNativeRequestFrame(command);
        std::string frameText(g_pSendBuffer, static_cast<size_t>(g_nSendLength));
        const size_t start = 2 + m_serial.size(); // STX, "S", serial
        const size_t etx = frameText.find('\x03');
        return frameText.substr(start, etx - start);
    }
    // What goes out next while the download runs.
    std::string Next() const { return RequestText(g_nNextCommand); }

    // The dispatcher's part of the chain for the answers it does not hand to
    // the block handlers.
    void Answer(const std::string& text)
    {
        const int command = g_nNextCommand;
        g_nCurrentCommand = command;
        const CString answer = text.c_str();
        switch (command) {
        case CMD_R81:
            frame->m_strDownloadName = answer + "\r\n";
            frame->m_nResumeCommand = CMD_R84_001;
            frame->EndOperation();
            break;
        case CMD_R80_7: {
            // The area's size and first command by the item's type.
            const int type = FindMemoryFileType(frame->m_strDownloadKind);
            const std::string size = type == 1 ? text.substr(0, 4) : type == 7 ? text.substr(4, 6)
                                   : type == 8 ? text.substr(16, 4) : text.substr(10, 4);
            frame->m_nDownloadTotal = 2 * std::stoi(size, nullptr, 16);
            if (type != 7)
                frame->m_strDownloadName.Empty();
            frame->m_nResumeCommand = type == 1 ? CMD_R80_4 : type == 7 ? CMD_R80_0 : type == 8 ? CMD_R80_B : CMD_R80_8;
            frame->EndOperation();
            break;
        }
        case CMD_R80_0:
            frame->m_strDownloadName = answer + "\r\n";
            frame->m_nResumeCommand = CMD_R80_1;
            frame->EndOperation();
            break;
        case CMD_R84_001:
        case CMD_R80_1:
        case CMD_R80_4:
        case CMD_R80_8:
        case CMD_R80_B:
            frame->OnMemoryReadFirstBlock(answer);
            break;
        default:
            frame->OnMemoryReadNextBlock(answer);
            break;
        }
    }

    std::string RawFile(int item) const { return ReadFileBytes(m_dir + "/DLoad" + std::to_string(item) + ".dat"); }

    std::string m_dir;
    std::string m_serial;
    std::unique_ptr<ChainFrame> frame;
};

// Data characters (upper-case hexadecimal), n of them.
inline std::string Data(size_t n, char first = 'A')
{
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s += "0123456789ABCDEF"[(static_cast<size_t>(first - 'A') + i) % 16];
    return s;
}

// An unnumbered block: its length in 4 hex digits, then the data.
inline std::string Block(size_t dataLength, char first = 'A')
{
    char head[8];
    std::snprintf(head, sizeof head, "%04X", static_cast<unsigned>(dataLength + 4));
    return head + Data(dataLength, first);
}

} // namespace korvane::test
