#include <cstring>

#include "state/MainFrameState.h"
#include "state/EngineCommand.h"
#include "instrument/DownloadClass.h"
#include "state/Instrument.h"
#include "instrument/Release.h"
#include "link/CaptureLog.h"
#include "link/Frame.h"
#include "link/LinkGlobals.h"
#include "link/modbus/ModbusFrame.h"
#include "platform/Profile.h"

BYTE FrameCheckByte(const char* data, int length)
{
    BYTE bcc = 0;
    for (int i = 0; i < length; ++i)
        bcc ^= static_cast<BYTE>(data[i]);
    return bcc;
}

bool FindFrameSpan(const CString& text, int* pStx, int* pEtx)
{
    int stx = text.Find(STX);
    const int etx = stx < 0 ? -1 : text.Find(ETX, stx + 1);
    const int end = etx < 0 ? text.GetLength() : etx;
    for (int i = stx + 1; stx >= 0 && i < end; ++i)
        if (text[i] == STX)
            stx = i;
    *pStx = stx;
    *pEtx = etx;
    return stx >= 0 && etx >= 0;
}

namespace {

// Instruments that read their live values with "R3D.01".
BOOL UsesExtendedLiveRead(CInstrument* p)
{
    const CString& release = p->m_strRelease;
    const CString& model = p->m_strModel;
    return (p->IsKdx520Fam() && IsReleaseAtLeast(1.04f, release)) || model == "RZV 6040" ||
           p->IsSerialIXOrIAOrKdx472() || p->IsRzv430() || p->IsRzv6030() || p->IsKdx507() || p->IsKdx505() ||
           p->IsSerialIZ() || (model == "KDX 7140" && IsReleaseAtLeast(1.30f, release)) ||
           (model == "KDX 526" && IsReleaseAtLeast(1.30f, release) && IsReleaseBelow(2.00f, release)) ||
           IsReleaseAtLeast(2.10f, release);
}

} // namespace

void BuildNativeRequestFrame(int nCommand)
{
    CMainFrameState* pFrame = GetMainFrame();
    CInstrument* pInstr = g_pInstrument;
    std::memset(g_pSendBuffer, 0, SEND_BUFFER_SIZE);

    // Every request re-reads the serial number: the settings are its home.
    CString serial = GetProfileString("COM", "Serial Number", "");
    if (pInstr)
        pInstr->m_strSerialNumber = serial;
    g_nCurrentCommand = nCommand;

    CString frame(STX);
    frame += serial.IsEmpty() ? CString("00") : "S" + serial;

    if (pFrame && pInstr && UsesExtendedLiveRead(pInstr))
        pFrame->m_astrCommandText[CMD_R3D] = "R3D.01";

    CString command;
    if (pFrame && nCommand >= 0 && nCommand < COMMAND_COUNT)
        command = pFrame->m_astrCommandText[nCommand];
    // The number goes out whole: block 10000 is "_10000".
    if (pFrame && pInstr && g_bMemoryDownloadActive && nCommand == CMD_R84_002 && IsNumberedBlockInstrument(pInstr))
        command += "_" + FormatC("%04d", pFrame->m_nBlockFormat);

    // The frame, its NUL and nothing more must fit the send buffer: a
    // command text grown past it is cut rather than written over the end.
    const int room = SEND_BUFFER_SIZE - 1 - frame.GetLength() - 2;
    if (command.GetLength() > room)
        command = command.Left(room);
    frame += command;
    frame += ETX;

    const int length = frame.GetLength();
    std::memcpy(g_pSendBuffer, frame.c_str(), static_cast<size_t>(length));
    const BYTE bcc = FrameCheckByte(g_pSendBuffer, length);
    g_pSendBuffer[length] = static_cast<char>(bcc);
    g_nSendLength = length + 1;

    if (g_bCaptureOn)
        LogRequestFrame(command, bcc);
}

void BuildRequestFrame(int nCommand)
{
    CMainFrameState* pFrame = GetMainFrame();
    if (pFrame && pFrame->m_bModbus) {
        // FALSE leaves an empty request, which the send step drops.
        BuildModbusRequestFrame(nCommand);
        return;
    }
    BuildNativeRequestFrame(nCommand);
}
