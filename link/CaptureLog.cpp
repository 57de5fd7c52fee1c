/*
 * Writes link traffic and user actions to the capture file as readable lines. The frame functions
 * replace STX, ETX and the check byte with visible marks and pass the line to AppendCaptureLog,
 * which adds the time, and on to AppendCaptureText, which opens and closes the file for each call.
 * The two global switches decide what is written, and each function tests them itself.
 */
#include "link/CaptureLog.h"

#include <cstdio>
#include <string>

#include "state/MainFrameState.h"
#include "state/Instrument.h"
#include "link/Frame.h"
#include "link/LinkGlobals.h"
#include "platform/Paths.h"

BOOL g_bCaptureOn = FALSE;
BOOL g_bCaptureAll = FALSE;

CString GetCaptureFilePath()
{
    return JoinPath(GetWritableProgramDirectory(), "Capture.dat");
}

void ResetCaptureFile()
{
    CString path = GetCaptureFilePath();
    // Opening for reading tests whether the file exists, since opening with "wb" would create it.
    if (FILE* f = std::fopen(path, "rb")) {
        std::fclose(f);
        if (FILE* w = std::fopen(path, "wb"))
            std::fclose(w);
    }
}

void AppendCaptureText(const CString& text)
{
    // Binary mode keeps the C library from adding a second CR to those written below.
    FILE* f = std::fopen(GetCaptureFilePath(), "ab");
    if (!f)
        return;
    // Text mode of the original file: LF becomes CR LF, nothing else changes.
    std::string out;
    out.reserve(static_cast<size_t>(text.GetLength()) + 8);
    for (char c : text.str()) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    std::fwrite(out.data(), 1, out.size(), f);
    std::fclose(f);
}

void AppendCaptureLog(const CString& text)
{
    if (!g_bCaptureOn && !g_bCaptureAll)
        return;
    AppendCaptureText(LinkNow().Format("{%H:%M:%S}") + text);
}

BOOL IsFrameCaptureWanted()
{
    if (!g_bCaptureOn)
        return FALSE;
    if (g_bCaptureAll || g_bQueuedJob)
        return TRUE;
    CMainFrameState* pFrame = GetMainFrame();
    return pFrame && pFrame->m_bPendingActive;
}

namespace {
CString CheckText(unsigned value)
{
    // Without leading zeros: 10 gives "Ah" and 255 gives "FFh".
    CString check = FormatC("%x", value);
    check.MakeUpper();
    return check + "h";
}
} // namespace

void LogRequestFrame(const CString& requestText, int checkByte)
{
    if (!IsFrameCaptureWanted())
        return;
    CString serial = g_pInstrument ? g_pInstrument->m_strSerialNumber : CString();
    AppendCaptureLog("<STX>S" + serial + requestText + "<ETX><BCC=" + CheckText(static_cast<unsigned>(checkByte)) + ">\n");
}

void FormatAnswerForCapture(const CString& answer)
{
    int s = -1;
    int e = -1;
    if (!FindFrameSpan(answer, &s, &e))
        return;
    // Leaves out both marks: with STX at 0 and ETX at 5, the four characters from 1 to 4 remain.
    CString text = answer.Mid(s + 1, e - s - 1);
    // The cast keeps 0xF0 from being sign-extended. A frame that ends at ETX logs 0.
    unsigned check = e + 1 < answer.GetLength() ? static_cast<unsigned char>(answer[e + 1]) : 0u;
    if (IsFrameCaptureWanted())
        AppendCaptureLog("<STX>" + text + "<ETX><BCC=" + CheckText(check) + ">\n\n");
}

void LogDroppedFrame(const CString& request, const CString& frame)
{
    if (!g_bCaptureOn)
        return;
    // Shown unchanged when no STX and ETX pair is found.
    CString shown = frame;
    int s = -1;
    int e = -1;
    if (FindFrameSpan(frame, &s, &e)) {
        const unsigned check = e + 1 < frame.GetLength() ? static_cast<unsigned char>(frame[e + 1]) : 0u;
        shown = "<STX>" + frame.Mid(s + 1, e - s - 1) + "<ETX><BCC=" + CheckText(check) + ">";
    }
    AppendCaptureLog("Dropped, not the answer to " + request + ": " + shown + "\n\n");
}

void LogAction(const CString& action, const CString& place)
{
    if (!g_bCaptureOn)
        return;
    AppendCaptureText("---- Action : " + action + " in " + place + " ----\n");
}
