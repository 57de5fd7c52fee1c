/*
 * Turns the program's arguments into link settings and an instrument selection.
 * ClassifyCommandLine looks at the separate words and only decides how to start. ApplyCommandLine
 * takes the line as one text, picks its fields by position, stores the link settings in the frame
 * and selects the instrument last, unless the connection dialog is needed. Because positions are
 * fixed, one extra blank moves every later field along by one.
 */
#include "app/CommandLine.h"

#include "state/MainFrameState.h"
#include "instrument/FileUtils.h"
#include "link/CaptureLog.h"
#include "platform/Profile.h"

namespace {

// Field n (1-based) cut at every single separator; a missing field is empty.
CString FieldOf(const CString& text, int n, char sep, BOOL* exists = nullptr)
{
    // Two separators in a row enclose an empty field. In "com2,,e" field 2 is empty but exists,
    // field 3 is "e", and field 4 is empty with *exists FALSE. ApplyCommandLine depends on that
    // difference.
    int start = 0;
    for (int i = 1; i < n; ++i) {
        int p = text.Find(sep, start);
        if (p < 0) {
            if (exists)
                *exists = FALSE;
            return CString();
        }
        start = p + 1;
    }
    if (exists)
        *exists = TRUE;
    int end = text.Find(sep, start);
    return end < 0 ? text.Mid(start) : text.Mid(start, end - start);
}

// Expects a lower-case letter, which ApplyCommandLine ensures by lowering the whole line. Other
// text falls back to index 0, the same as "n".
int ParityFromLetter(const CString& letter)
{
    // The letter names the parity the port gets: index 1 opens even parity,
    // index 2 odd parity.
    if (letter == "n")
        return 0;
    if (letter == "e")
        return 1;
    if (letter == "o")
        return 2;
    return 0;
}

// Decimal digits naming a port from 1 to 65535 (blanks around them allowed).
bool IsTcpPortText(CString text)
{
    text.Trim(" ");
    // Five digits at most keeps the number well inside an int. Values from 65536 to 99999 get past
    // this test and are stopped by the range test at the end.
    if (text.IsEmpty() || text.GetLength() > 5)
        return false;
    for (int i = 0; i < text.GetLength(); ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    const int n = AtoiC(text);
    return n >= 1 && n <= 65535;
}

} // namespace

CommandLineStart ClassifyCommandLine(const std::vector<std::string>& args)
{
    if (args.empty())
        return CommandLineStart::Run;
    // Every word is searched before the first one is judged, so a help request wins even behind an
    // unknown option: "-x --help" gives Help.
    for (const std::string& arg : args) {
        CString word(arg.c_str());
        word.MakeLower();
        if (word == "--help" || word == "-h" || word == "-?" || word == "-help")
            return CommandLineStart::Help;
    }
    // A serial number is letters and digits; a first word starting with a
    // dash is an option, and "-c" is the only one the line begins with.
    CString first(args.front().c_str());
    first.MakeLower();
    // Uses the same search for "-c" as ApplyCommandLine, and the two must agree on what counts as
    // an option line. An empty first word is not refused.
    if (!first.IsEmpty() && first[0] == '-' && first.Find("-c") < 0)
        return CommandLineStart::Refused;
    return CommandLineStart::Run;
}

const char* CommandLineUsage()
{
    return "Usage:\n"
           "  korvane32                                            open the connection dialog\n"
           "  korvane32 <serial number>                            connect to that instrument\n"
           "  korvane32 -c ser com<n>,<baud>,<parity> -s <serial>  serial link: port, baud rate, parity n, o or e\n"
           "  korvane32 -c tcp <address>[,<port>] -s <serial>      TCP link (port 3000 when none is given)\n"
           "  korvane32 --help                                     this text\n"
           "Example: korvane32 -c ser com2,19200,e -s ABC123456\n"
           "Settings: $XDG_CONFIG_HOME/korvane/kor_vane.ini (default ~/.config/korvane/).\n";
}

int BaudRateToIndex(const CString& baudText)
{
    // The position here is the index kept in m_nBaudIndex: 19200 gives 6. The loop's bound of 10
    // must change along with the list.
    static const int rates[] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
    int baud = AtoiC(baudText);
    for (int i = 0; i < 10; ++i)
        if (rates[i] == baud)
            return i;
    return 0;
}

BOOL ApplyCommandLine(const CString& commandLine, CMainFrameState* pFrame)
{
    CString line = commandLine;
    // Keywords and the parity letter are compared in lower case. A TCP address is stored lowered
    // as well.
    line.MakeLower();
    BOOL openDialog = FALSE;
    CString serial = FieldOf(line, 1, ' ');

    if (serial.Find("-c") >= 0) {
        BOOL has2 = FALSE;
        CString f2 = FieldOf(line, 2, ' ', &has2);
        // A lone "-c" leaves before anything in the frame has changed.
        if (!has2)
            return TRUE;
        pFrame->m_bSkipConnectionDialog = TRUE;
        BOOL has3 = FALSE;
        CString p = FieldOf(line, 3, ' ', &has3);
        if (f2.Find("ser") >= 0) {
            // A blank with nothing behind it counts as an empty field and asks for the dialog. A
            // line that ends at the keyword takes neither branch and leaves the link settings as
            // they are.
            if (has3 && p.IsEmpty()) {
                openDialog = TRUE;
            } else if (has3) {
                CString port = FieldOf(p, 1, ',');
                if (!port.IsEmpty()) {
                    // Skips the three letters of "com" and reads up to three digits. The index is
                    // zero-based, so "com2" gives 1; a number outside the slots falls back to 0.
                    int n = AtoiC(port.Mid(3, 3)) - 1;
                    pFrame->m_nComPort = n < 0 ? 0 : (n >= COM_PORT_SLOTS ? 0 : n);
                }
                // An empty part keeps the present setting: "com2,,e" changes the port and the
                // parity but not the baud rate.
                CString baud = FieldOf(p, 2, ',');
                if (!baud.IsEmpty())
                    pFrame->m_nBaudIndex = BaudRateToIndex(baud);
                CString parity = FieldOf(p, 3, ',');
                if (!parity.IsEmpty())
                    pFrame->m_nParity = ParityFromLetter(parity);
                pFrame->m_bSerialLink = TRUE;
                pFrame->SaveSerialSettings();
            }
        } else if (f2.Find("tcp") >= 0) {
            if (has3 && p.IsEmpty()) {
                openDialog = TRUE;
            } else if (has3) {
                CString address = FieldOf(p, 1, ',');
                address.Trim(" ");
                pFrame->m_strTcpAddress = address;
                BOOL hasPort = FALSE;
                CString port = FieldOf(p, 2, ',', &hasPort);
                // Without a comma there is no port field and 3000 applies. A port of 70000 is read
                // here first and then replaced by 3000 below.
                pFrame->m_nTcpPort = hasPort ? AtoiC(port) : 3000;
                // A port number outside 1..65535 is refused: the default
                // port, never a number wrapped to another port.
                if (hasPort && !port.IsEmpty() && !IsTcpPortText(port))
                    pFrame->m_nTcpPort = 3000;
                pFrame->m_bSerialLink = FALSE;
                WriteProfileString("TCPIP", "TCP_ADDRESS", pFrame->m_strTcpAddress);
                WriteProfileInt("TCPIP", "TCP_PORT", pFrame->m_nTcpPort);
            }
        }
        BOOL has5 = FALSE;
        // In "-c ser com2,19200,e -s abc123456" field 4 is "-s" and field 5 the serial number.
        // When field 4 is not "-s", it is itself taken as the serial number.
        CString f4 = FieldOf(line, 4, ' ');
        CString f5 = FieldOf(line, 5, ' ', &has5);
        serial = f4;
        if (f4.Find("-s") >= 0) {
            if (has5) {
                serial = f5;
                serial.MakeUpper();
                serial.Trim(" ");
            } else {
                openDialog = TRUE;
            }
        }
    } else {
        // A serial number names a model only in upper case.
        serial.MakeUpper();
    }

    // When the dialog has to open, no instrument is selected here, but link settings already taken
    // from the line stay stored, as with a line that ends in "-s".
    if (!openDialog) {
        // The selection files the serial number (over Modbus, the
        // instrument's identification does).
        WriteProfileInt("COM", "SERIAL", pFrame->m_bSerialLink);
        pFrame->SelectInstrument(serial, pFrame->GetFrameWindow());
        LogAction("Connect", "Serial Line Parameters");
    }
    return openDialog;
}
