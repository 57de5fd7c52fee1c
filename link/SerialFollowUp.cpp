// After a write of the instrument's serial parameters the instrument
// switches at once; the local port follows right after the send, for the
// models that switch before they answer.
#include <cstring>
#include <string_view>

#include <termios.h>

#include "state/MainFrameState.h"
#include "state/Instrument.h"
#include "link/LinkGlobals.h"
#include "link/LinkTimer.h"
#include "link/SerialLink.h"
#include "platform/Profile.h"

namespace {
void WriteModbusVariant(BOOL ascii)
{
    WriteProfileInt("NET SETUP", "AsciiModbus", ascii ? 1 : 0);
    WriteProfileInt("NET SETUP", "RTUModbus", ascii ? 0 : 1);
}
} // namespace

namespace {
// The write of the new parameters must leave the port before it closes:
// closing discards whatever is still queued.
void DrainBeforeReopen()
{
    if (g_hComPort != 0)
        tcdrain(g_hComPort);
}
} // namespace

int FollowSerialSettingsWrite()
{
    CMainFrameState* pFrame = GetMainFrame();
    CInstrument* p = g_pInstrument;
    if (!pFrame || !p || !g_pSendBuffer)
        return -1;
    const BOOL followed = p->IsKdx8400() || p->IsKdx520Fam() || p->IsKdx526Fam() || p->IsSerialIXOrIAOrKdx472() ||
                          p->IsRzv430() || p->IsRzv6030() || p->IsKdx507() || p->IsKdx505() || p->IsSerialIZ() ||
                          (p->IsKdx7300OrKdx7140S() && pFrame->m_bModbus);
    if (!followed)
        return -1;

    const int length = static_cast<int>(strnlen(g_pSendBuffer, SEND_BUFFER_SIZE));
    // Looked at after every send: a view, not a copy.
    const std::string_view request(g_pSendBuffer, static_cast<size_t>(length));
    int result = -1;

    if (request.find("W80") != std::string_view::npos || pFrame->m_bPortReopenPending) {
        pFrame->m_bPortReopenPending = FALSE;
        if (!p->m_bHasCom2) {
            DrainBeforeReopen();
            CloseComPort(&g_hComPort, TRUE);
            // The send that wrote W80 stored these keys, as this instrument's,
            // just before the job: they are what it is switching to now.
            const int baud = GetProfileInt("PROGR INSTR", "Baud", 5);
            const int parity = GetProfileInt("PROGR INSTR", "Parity", 0);
            if (pFrame->m_bModbus) {
                if (p->IsSerialIXOrIAOrKdx472() || p->IsRzv430() || p->IsRzv6030() || p->IsKdx507() ||
                    p->IsKdx505() || p->IsSerialIZ()) {
                    pFrame->m_bAsciiModbus = parity == 1 ? TRUE : FALSE;
                    WriteModbusVariant(pFrame->m_bAsciiModbus);
                }
                if (p->IsKdx520Fam() || p->IsKdx526Fam() || p->IsKdx7300OrKdx7140S()) {
                    if (!pFrame->m_bAsciiModbus)
                        pFrame->m_bAsciiModbus = GetProfileInt("NET SETUP", "AsciiModbus", 0) == 1 ? TRUE : FALSE;
                    else
                        pFrame->m_bAsciiModbus = request.size() > 26 && request[26] == '0' ? TRUE : FALSE;
                    WriteModbusVariant(pFrame->m_bAsciiModbus);
                }
            }
            pFrame->OpenSerialPort(baud, parity, g_nOpenComPort);
        }
        result = LINK_PREPARE;
    }
    if (request.find("W81") != std::string_view::npos) {
        if (p->m_bHasCom2) {
            DrainBeforeReopen();
            CloseComPort(&g_hComPort, TRUE);
            const int baud = GetProfileInt("PROGR INSTR", "Baud_COM2", 5);
            const int parity = GetProfileInt("PROGR INSTR", "Parity_COM2", 0);
            pFrame->OpenSerialPort(baud, parity, g_nOpenComPort);
        }
        result = LINK_PREPARE;
    }
    return result;
}
