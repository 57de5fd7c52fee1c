// Every shape of answer a read's handler is described to take, ignore, fall
// back from or end on, as an instrument sends it: each row's frame goes in
// the way the line's bytes do (the link's frame scanner, the copy rule, the
// dispatcher) and must be taken, with the handler's outcome. Rows come from
// the handlers' descriptions; a few rows at the end are answers no read
// takes (a write's "E000", damage, a code the handler gives no meaning).
#include <cstring>
#include <string>
#include <vector>

#include "DispatchTestFrame.h"
#include "instrument/FlashSetup.h"
#include "link/Frame.h"
#include "link/LinkGlobals.h"
#include "platform/LangStrings.h"

namespace korvane::test {
namespace {

// A main frame whose window and dialog hooks record instead of opening anything. The handlers call
// them through the base class, and Outcome() later turns the records into the text a row expects.
// The hooks hold no logic, so what they record is what the handler passed on.
class LineShapesFrame : public DispatchTestFrame {
public:
    void ShowFlashDirectory(const CString& directory) override { directories.push_back(directory.str()); }
    void ShowFlashFileSetup(const CString& setup) override { fileSetups.push_back(setup.str()); }
    void OpenHarmMemoryDialog(const CString& setup) override { harmonicsSetups.push_back(setup.str()); }
    void OpenScheduleDialog() override { ++scheduleDialogs; }
    void OpenTimeBandsDialog() override { ++timeBandEditors; }
    void OpenRamDataTypeDialog() override { ++dataTypeDialogs; }
    void ShowDownloadMessage(int, const CString&, const CString&) override { ++downloadMessages; }
    void CloseAlarmWnd() override { m_pAlarmWnd = nullptr; }
    // Hands out the frame's own vector, so what a handler writes into a record is what Outcome()
    // reads back from files. The pointer is valid as long as this frame lives, which here is one
    // row.
    std::vector<FlashFileRecord>* GetFlashFileRecords() override { return &files; }

    std::vector<std::string> directories;
    std::vector<std::string> fileSetups;
    std::vector<std::string> harmonicsSetups;
    // The counters tell that a dialog was asked for and how often. The "0000    " schedule row
    // expects dialog 1, while the rows that still collect records expect dialog 0.
    int scheduleDialogs = 0;
    int timeBandEditors = 0;
    int dataTypeDialogs = 0;
    int downloadMessages = 0;
    // Empty unless FileSetupOfOneFile fills it; Outcome() checks for that before it touches
    // files[0].
    std::vector<FlashFileRecord> files;
};

using Arrange = void (*)(LineShapesFrame& frame);

// The situations rows are read in.
void KeepAlive(LineShapesFrame&)
{
    // The link has sent a queued step and waits for the keep-alive's answer. g_bSendNextQueued is
    // cleared on purpose: Outcome() prints "step released" from that flag, so it must be off
    // beforehand for the row to prove that the handler set it.
    g_bQueuedJob = g_bAwaitingQueuedAnswer = TRUE;
    g_bSendNextQueued = FALSE;
}
// The search's probe is out. Whether the flag is still set afterwards is the "search on" or
// "search off" of the outcome: "WAAH00001" ends the search, "W00H0000" with eight characters
// leaves it running.
void Search(LineShapesFrame&) { g_bSearchLinkParams = TRUE; }
// The identification's chain of reads is under way. The rows of readings use it to show that the
// chain moves on even when nothing could be stored: they expect "next 27" with the slots still at
// "---.-".
void IdentityChain(LineShapesFrame&) { g_bIdentityReadChain = TRUE; }
void Download(LineShapesFrame&)
{
    // A RAM download is waiting for the answer to the row's own read. The next command starts out
    // equal to the current one, so an outcome naming the row's own number means "read again", and
    // another number means the chain went on. For CMD_R53 that is "next 36" against "next 35".
    g_bMemoryDownloadActive = TRUE;
    g_nNextCommand = g_nCurrentCommand;
}
// A download that asks for the memory status between its reads. The saved command is the read to
// go back to, so a taken answer ends with "next 36", the number of CMD_R53, and a refused one
// stays at 98, the status read itself.
void DownloadPacedByStatus(LineShapesFrame& frame)
{
    Download(frame);
    g_pInstrument->m_nSavedCommand = CMD_R53;
    g_pInstrument->m_bAutoDownloadRequest = 1;
    // A marker and not a real status: if the outcome still says "status as before", the handler
    // stored nothing. "1100" gives that together with "auto 0", so the rest of the handler ran
    // although the length was wrong.
    g_pInstrument->m_strDataType = "as before";
}
// The date and time handlers need an open programming dialog to deliver to. The row that leaves
// this situation out expects an empty date, because the answer is then dropped.
void ProgrammingDialog(LineShapesFrame& frame) { frame.m_pProgrInstrDlg = FakeDialog<CProgrInstrDlg>(); }
// The module test's notice must be open for its text to be changed; Outcome() reads the last text
// the frame recorded for it.
void ModuleTestNotice(LineShapesFrame& frame) { frame.m_pInOutWaitDlg = FakeDialog<CInOutWaitDlg>(); }
// The last read of a small meter's connection.
void ConnectionSequence(LineShapesFrame& frame)
{
    // The starting values are chosen so that each effect shows. The list of pending reads is
    // emptied, so "reads 120,118,0" can come only from this answer. The instrument starts
    // unconnected, so "connected 1" is the handler's doing. WiringMode starts at 9, which the rows
    // with three and five characters expect to find untouched.
    frame.ClearPendingCodes();
    frame.m_bPendingActive = TRUE;
    g_pInstrument->m_bConnected = 0;
    WriteProfileInt("PROGR INSTR", "WiringMode", 9);
}
void WiringMode0(LineShapesFrame&) { g_pInstrument->m_nWiringMode = 0; }
// A count the refused answer must leave alone: the "E002" row expects "count 6" and, as no key was
// written, "Nr. counters -1".
void SixCounters(LineShapesFrame&) { g_pInstrument->m_nCounterCount = 6; }
void FileSetupOfOneFile(LineShapesFrame& frame)
{
    // One file is listed and one setup is still to be read, so a single answer completes the job
    // and the reading flag falls to 0. The record's id "01" is the first field of the answers in
    // the rows.
    frame.files.assign(1, FlashFileRecord());
    frame.files[0].m_strId = "01";
    frame.m_bReadingFileSetups = TRUE;
    frame.m_nFileSetupsToRead = 1;
}
// Marks the sizes read as a request for the list of areas. No download is active in these rows,
// and the answer's text is looked for in m_strDownloadItems.
void AreaList(LineShapesFrame& frame) { frame.m_bMemoryListRequest = TRUE; }
// Stands for the answer to the read before, 48 characters long. With the 36 of the good row that
// makes 84 and the matrix is written; with the 30 of the other row it makes 78 and nothing is.
void MatrixFirstHalf(LineShapesFrame&) { g_strJoinedAnswer = std::string(48, '1').c_str(); }
// A schedule read with the given number of records already stored. The time band answers are
// filled with 121 numbered texts, "RD1.001" to "RD1.121". The record counter and the size of
// m_astrScheduleA are kept equal, as they would be after that many answers.
void ScheduleRead(LineShapesFrame& frame, int records)
{
    frame.m_astrTimeBandAnswer.clear();
    for (int n = 1; n <= 121; ++n)
        frame.m_astrTimeBandAnswer.push_back(FormatC("RD1.%03d", n));
    frame.m_astrScheduleA.clear();
    for (int i = 0; i < records; ++i)
        frame.m_astrScheduleA.push_back("2406" "01060001");
    frame.m_nTimeBandRecord = records;
}
// With nothing stored yet, even "0000" counts as a record: the row expects one record and the same
// read again.
void ScheduleFirstRecord(LineShapesFrame& frame) { ScheduleRead(frame, 0); }
// With one record stored, a text that begins with "0000" is the end mark: the count stays at 1 and
// the schedule dialog opens. A day record raises the count to 2.
void ScheduleLaterRecord(LineShapesFrame& frame) { ScheduleRead(frame, 1); }
void QueuedWrite(LineShapesFrame&)
{
    // The queue's first step is a write that has been sent, so the position already points past
    // it. An acknowledged write leaves the position at 1; one that must be sent again brings it
    // back to 0. A text that is no answer to the write also leaves it at 1, and there the taken
    // flag makes the difference.
    g_anCommandQueue[0] = CMD_W90;
    g_nQueuePos = 1;
    g_bQueuedJob = TRUE;
}
// No chain and no queue: the read repeats itself. The outcome "next stays" shows that the
// acknowledgement handler left the command alone.
void SingleRead(LineShapesFrame&) { g_nNextCommand = g_nCurrentCommand; }
void ScheduleLines(LineShapesFrame& frame)
{
    // Two lines, so that one is still to be sent after the first is acknowledged. The row expects
    // the line index to go from 0 to 1 without reaching the end of the list.
    frame.m_astrScheduleB = {"RD1.001=0101", "RD1.002=0201"};
    frame.m_nScheduleLine = 0;
    g_nNextCommand = CMD_SCHEDULE_LINE;
}

// A sample record: the stamp (26/03/15 10:15:00 at positions 3-14) and
// values of 7 characters.
const std::string kStamp = "240315101500";
// 28 characters in all. The row that cuts them to 25 leaves the fourth value with four of its
// seven characters, and expects the record to be read again.
const std::string kValues4 = "0230.12" "0001.25" "0049.98" "00.9800";
// An energy record of the KDX 9200 family: date 15/03/24, interval 15,
// interval number 33, eight values of 6.
const std::string kEnergy9300 = "000150324" "15" "0033" "001.2k001.3k001.4k000.5k000.6k000.7k000.8k000.9k";
// The memory status: the four areas' flags and levels.
const std::string kStatus = "1 1 0 0 075.0  100.0  000.0  000.0 ";
// A period: switching point 1 at 07:00 to band 1, then seven more.
const std::string kPeriod = "0700108002170031800419005220062300700008";

// The count must not be negative, as the cast would turn it into a huge length.
std::string Repeat(int n, char c) { return std::string(static_cast<size_t>(n), c); }

// "000", the record count in two hexadecimal digits, the records.
std::string SampleBlock(int count, const std::string& record)
{
    // The count is written as its high and low hexadecimal digit: 3 gives "03", so the block
    // starts "00003". It must lie between 0 and 255, since a larger one would index past the
    // sixteen digits.
    static const char* const hex = "0123456789ABCDEF";
    std::string block = std::string("000") + hex[count / 16] + hex[count % 16];
    // With a count of 0 the loop adds nothing, and the block is the five characters of its header;
    // the row expects a fall back to the single-record read. The count is not checked against the
    // record's length, which lets a row send records of 27 where 26 are usual.
    for (int i = 0; i < count; ++i)
        block += record;
    return block;
}

// 36 fields of layout A: slots 0-26 of 7, 27-30 of 9, 31-35 of 7.
std::string OldFamilyLayoutA()
{
    // Each field holds its own slot number, so a value cut at a wrong offset shows as the wrong
    // number. The widths add up to 27 * 7 + 4 * 9 + 5 * 7 = 260 characters, and STX, ETX and the
    // check byte make the frame of 263 that the row names.
    std::string text;
    for (int slot = 0; slot < 36; ++slot)
        text += FormatC(slot >= 27 && slot <= 30 ? "%9d" : "%7d", slot).str();
    return text;
}

// The KDX 500 family's short layout: codes 0-14 of 7, 15-26 of 7, 27 and
// 28 of 11, 31, 35 and 36 of 7 (232 characters).
std::string Kdx500ShortLayout()
{
    // As in layout A, each field carries its own code. The first 27 fields take 189 characters,
    // the two wide ones 22 and the last three 21, 232 together. Code 29 is among those left out,
    // and the row expects "#########" in its slot, unlike the "---.-" that stays when the whole
    // answer is dropped.
    std::string text;
    for (int code = 0; code <= 26; ++code)
        text += FormatC("%7d", code).str();
    text += FormatC("%11d%11d", 27, 28).str();
    text += FormatC("%7d%7d%7d", 31, 35, 36).str();
    return text;
}

// One answer and what must come of it. The members are filled by position in kShapes, so a new one
// belongs at the end or in every row.
struct Shape {
    int command;
    // An empty serial and release stand for an instrument not yet known, as the search's probe
    // meets it.
    const char* serial; // the instrument: its identification code and release
    const char* release;
    // Runs after the request was built and before the answer arrives. It may change globals and
    // the frame freely, because the test resets both before the next row.
    Arrange arrange;    // the situation, or nullptr
    // The bare text: Run() puts the frame around it, so a row can hold a control character inside
    // the text but not a wrong check byte.
    std::string payload;
    // Whether the link took the text as the answer to the request in flight. False is no error of
    // the frame: the read then waits on, and the outcome must show the state the situation set up.
    bool taken;
    // Compared character by character, blanks included. A key shown as "-" or -1 was not written,
    // and the numbers after "next" are command numbers.
    std::string outcome; // what the handler did, as Outcome() tells it
    const char* what;    // the shape, in the words of the handler's description
};

// The rows do not depend on each other, so their order is free. The texts they are built from,
// such as kStatus and kEnergy9300, must stay defined above this table: objects of one source file
// are initialised in the order they are written, and a row would otherwise copy a string that does
// not exist yet.
const Shape kShapes[] = {
    // ---- The identification read: the keep-alive after a queued step
    // releases the next step whatever the answer contains but a write's
    // "E000"; the search's
    // probe takes nine characters, in either case, and goes on past any
    // other length; unasked, nothing is done.
    {CMD_R63_55, "WAAH00001", "3.05", KeepAlive, "WAAH00001", true, "step released|search off|paused 0", "the code"},
    {CMD_R63_55, "WAAH00001", "3.05", KeepAlive, "W00H0000", true, "step released|search off|paused 0",
        "eight characters"},
    {CMD_R63_55, "WAAH00001", "3.05", KeepAlive, "OK", true, "step released|search off|paused 0", "any text"},
    {CMD_R63_55, "WAAH00001", "3.05", KeepAlive, "E000", false, "step waits|search off|paused 0",
        "a write's acknowledgement, come late: no answer of this read"},
    {CMD_R63_55, "WAAH00001", "3.05", KeepAlive, "E002", true, "step released|search off|paused 0",
        "an error code: its content is not examined"},
    {CMD_R63_55, "", "", Search, "WAAH00001", true, "step waits|search off|paused 0", "a supported code"},
    {CMD_R63_55, "", "", Search, "waah00001", true, "step waits|search off|paused 0", "in lower case"},
    {CMD_R63_55, "", "", Search, "XAAA00001", true, "step waits|search on|paused 1", "an unsupported code"},
    {CMD_R63_55, "", "", Search, "W00H000012", true, "step waits|search on|paused 0",
        "ten characters: ignored, the search goes on"},
    {CMD_R63_55, "", "", Search, "W00H0000", true, "step waits|search on|paused 0", "eight characters"},
    {CMD_R63_55, "WAAH00001", "3.05", nullptr, "1.50", true, "step waits|search off|paused 0",
        "neither keep-alive nor probe: nothing"},

    // ---- The release: the payload is the release text.
    {CMD_R78, "WAAH00001", "", IdentityChain, "3.05", true, "release 3.05|chain 0|frequency 100", "a release"},
    {CMD_R78, "WAAH00001", "", IdentityChain, "3.05M", true, "release 3.05M|chain 0|frequency 500",
        "a release with its suffix letter"},
    {CMD_R78, "WAAH00001", "", IdentityChain, "E001", true, "release |chain 0|frequency 100",
        "no release to report"},
    {CMD_R78, "WAAH00001", "", IdentityChain, "2.1 HAR", true, "release 2.1 HAR|chain 0|frequency 100",
        "a release of another form, as received"},

    // ---- The type text: the payload.
    {CMD_R7F_004, "WAAH00001", "3.05", nullptr, "KDX 9300-F4", true, "type KDX 9300-F4", "a type name"},
    {CMD_R7F_004, "WAAH00001", "3.05", nullptr, "9300", true, "type 9300", "digits alone"},

    // ---- The configuration (native): the text after its first character;
    // keyed fields, or an I/O code without "=".
    {CMD_R7F_001, "WAAH00001", "3.05", nullptr, "xOA=01;TOU=1;T=F", true,
        "tou 1/0|unit F|options |channels 1|read 1", "keys OA=01, TOU=1 and T=F"},
    {CMD_R7F_001, "WAAH00001", "3.05", nullptr, "x03,02,00,00", true, "tou 0/0|unit C|options |channels 5|read 1",
        "an I/O code"},
    {CMD_R7F_001, "IAAY00001", "1.10", nullptr, "0HAR", true, "tou 0/0|unit C|options HAR|channels 0|read 1",
        "the harmonics option of a KDX 507, no I/O code"},
    {CMD_R7F_001, "WAAH00001", "3.05", nullptr, "xTOU=5;WIN", true, "tou 0/1|unit C|options WIN|channels 0|read 1",
        "the five-band tariff and the window option"},

    // ---- The extended configuration: without "=" nothing is parsed, and
    // the read hands back as usual.
    {CMD_R7F_002_149, "WAAH00001", "3.05", nullptr, "xKTA=0001.000;Memo=FRD", true, "memo FRD|memo field 1",
        "keyed full scales and memory types"},
    {CMD_R7F_002_149, "WAAH00001", "3.05", nullptr, "0", true, "memo |memo field 0",
        "a bare number: nothing extended"},

    // ---- The memory status: stored at 35 characters; another length
    // changes nothing, while the automatic-download check and the
    // hand-back (here: the download's next read) still run.
    {CMD_R94, "WAAH00001", "3.05", DownloadPacedByStatus, kStatus, true, "status " + kStatus + "|auto 0|next 36",
        "35 characters"},
    {CMD_R94, "WAAH00001", "3.05", DownloadPacedByStatus, "1100", true, "status as before|auto 0|next 36",
        "four flags"},
    {CMD_R94, "WAAH00001", "3.05", DownloadPacedByStatus, "1 1 0 0 ; 075.0", true,
        "status as before|auto 0|next 36", "fields of another layout"},
    {CMD_R94, "WAAH00001", "3.05", DownloadPacedByStatus, "0", true, "status as before|auto 0|next 36",
        "one character"},

    // ---- The I/O module test: positions 1 and 2.
    {CMD_R7F_002, "WAAH00001", "3.05", ModuleTestNotice, "000", true, "notice passed", "00: passed"},
    {CMD_R7F_002, "WAAH00001", "3.05", ModuleTestNotice, "X01", true, "notice failed", "another value"},
    {CMD_R7F_002, "WAAH00001", "3.05", ModuleTestNotice, "0", true, "notice failed", "no positions 1 and 2"},

    // ---- Readings. A length no layout of the family knows stores
    // nothing, and the chain still goes on with the release read.
    {CMD_R40, "WAAA00001", "2.00", IdentityChain, OldFamilyLayoutA(), true, "slot 0       0|slot 27        27|next 27",
        "layout A (a frame of 263)"},
    {CMD_R40, "WAAA00001", "2.00", IdentityChain, Repeat(297, '1'), true, "slot 0 ---.-|slot 27 ---.-|next 27",
        "a frame of 300: nothing stored"},
    {CMD_R3D, "WAAH00001", "3.05", IdentityChain, " 230.1  230.2", true, "slot 0 ---.-|slot 27 ---.-|next 27",
        "KDX 9200 group, another length"},
    {CMD_R3D, "TAAA00001", "1.00", IdentityChain, " 230.1  230.2", true, "slot 0 ---.-|slot 27 ---.-|next 27",
        "KDX 8400, another length"},
    {CMD_R3D, "IAAX00001", "1.10", IdentityChain, " 230.1  230.2", true, "slot 0 ---.-|slot 27 ---.-|next 27",
        "letter family, another length"},
    {CMD_R3D, "IAAZ00001", "1.10", IdentityChain, " 230.1  230.2", true, "slot 0 ---.-|slot 27 ---.-|next 27",
        "IZ series, another length"},
    {CMD_R3E, "PAAA00001", "2.00", IdentityChain, Kdx500ShortLayout(), true,
        "slot 0       0|slot 29 #########|next 27", "KDX 500 family, short layout (232)"},
    {CMD_R3E, "PAAA00001", "2.00", IdentityChain, Kdx500ShortLayout().substr(0, 100), true,
        "slot 0 ---.-|slot 29 ---.-|next 27", "KDX 500 family, a length not listed"},
    {CMD_R3D_90, "DAAA00001", "3.00", IdentityChain, Repeat(50, '7'), true, "slot 0 7777777|slot 27 |next 27",
        "HVL 7100, an unlisted length: the shortest layout"},
    {CMD_R3D_04, "RAAI00001", "2.10", nullptr, "   1.00   2.00   3.00", true, "slot 257    1.00|slot 259    3.00",
        "three fields"},
    {CMD_R64, "RAAI00001", "2.10", nullptr, "xxxxxxx  1.20k  0.98 ", true, "slot 80   1.20k|slot 36   0.98 ",
        "KDX 526: the fields at 7 and 14"},
    {CMD_R64_0, "RAAI00001", "2.10", IdentityChain, "  0.12", true, "slot 35 ---.-|next 27",
        "shorter than 70 characters: nothing stored"},
    {CMD_R3D_02, "WAAH00001", "3.05", nullptr, Repeat(84, '1'), true, "slot 228 1111111",
        "KDX 9300, twelve fields"},
    {CMD_R3D_02, "WAAH00001", "3.05", nullptr, Repeat(20, '1'), true, "slot 228 ---.-",
        "shorter than the threshold: nothing stored"},
    {CMD_R3D_03, "PAAI00001", "2.10", nullptr, Repeat(38, '2'), true, "slot 241 2222222",
        "KDX 520, five fields (T of 40)"},
    {CMD_R3D_03, "PAAI00001", "2.10", nullptr, Repeat(10, '2'), true, "slot 241 ---.-",
        "shorter than the threshold: nothing stored"},
    {CMD_R3F, "PAAI00001", "2.10", nullptr, Repeat(40, '3'), true, "slot 57 ---.-",
        "KDX 520 without modules of type 1: nothing stored"},
    {CMD_R00, "QAAA00001", "1.14", nullptr, "  230.1  230", true, "joined   230.1  230", "a chain's first part"},
    {CMD_R06, "QAAA00001", "1.14", nullptr, "X,Y;Z", true, "joined X,Y;Z", "a part of any text: not checked"},

    // ---- Clock, counters and phase map.
    {CMD_R70_88, "WAAH00001", "3.05", ProgrammingDialog, "21/03/09", true, "date 21/03/09", "the date"},
    {CMD_R70_88, "WAAH00001", "3.05", ProgrammingDialog, "24/06/03,2", true, "date 24/06/03",
        "positions 0-7 of a longer answer"},
    {CMD_R70_88, "WAAH00001", "3.05", nullptr, "24/06/03", true, "date ", "the dialog closed: dropped"},
    {CMD_R71_89, "WAAH00001", "3.05", ProgrammingDialog, "14:05:20", true, "time 14:05:20", "the time"},
    {CMD_RAB, "DAAA00001", "3.00", nullptr, "1", true, "Monodirectional 0|direction 1", "direction 1"},
    {CMD_RAB, "DAAA00001", "3.00", nullptr, "2", true, "Monodirectional 1|direction 2", "direction 2"},
    {CMD_RAB, "DAAA00001", "3.00", nullptr, "--", true, "Monodirectional 1|direction 0",
        "no digits: reads as 0"},
    {CMD_RAB, "DAAA00001", "3.00", nullptr, "1;", true, "Monodirectional 0|direction 1",
        "position 1 is not read"},
    {CMD_RAC, "DAAA00001", "3.00", nullptr, "06", true, "Nr. counters 1|count 6", "six counters"},
    {CMD_RAC, "DAAA00001", "3.00", nullptr, "08", true, "Nr. counters 2|count 8", "eight counters"},
    {CMD_RAC, "DAAA00001", "3.00", nullptr, "04", true, "Nr. counters 0|count 4", "a count not listed"},
    {CMD_RAC, "DAAA00001", "3.00", nullptr, "06,8", true, "Nr. counters 1|count 6",
        "what follows positions 0-1 is not read"},
    {CMD_RAC, "DAAA00001", "3.00", nullptr, "--", true, "Nr. counters 0|count 0", "no digits: reads as 0"},
    {CMD_R83, "WAAH00001", "3.05", nullptr, "123123123123 1", true, "map 123123123123|mode 1", "map and mode"},
    {CMD_R83, "WAAH00001", "3.05", nullptr, "1231231231232", true, "map 123123123123|mode 0",
        "no mode digit at 13"},

    // ---- Single setup registers, as the decoder reads each.
    {CMD_R80, "RAAA00001", "1.00", nullptr, "9600,N,8,1", true, "Baud 5|Parity 0", "baud and parity"},
    {CMD_R80, "RAAA00001", "1.00", nullptr, " 9600,N,8,1", true, "Baud 5|Parity 0", "a leading blank"},
    {CMD_R80, "RAAA00001", "1.00", nullptr, "19200,E", true, "Baud 6|Parity 1", "19200, even"},
    {CMD_R80, "RAAA00001", "1.00", nullptr, "14400,N", true, "Baud 5|Parity 0", "a rate not in the table"},
    {CMD_R84, "RAAA00001", "1.00", nullptr, "01", true, "Logic 01", "the address"},
    {CMD_R84, "RAAA00001", "1.00", nullptr, "1A", true, "Logic 1A", "the address, as text"},
    {CMD_R90, "RAAA00001", "1.00", nullptr, "0100", true, "CT Ratio 0100", "the ratio, as text"},
    {CMD_R92, "WAAH00001", "3.05", nullptr, "01:00:xxx400.00k110", true,
        "VoltInMode 1|Primary Int 400|Primary Frac 00|MultPrim 1|Secondary 110", "primary with k"},
    {CMD_R92, "WAAH00001", "3.05", nullptr, "01:00:xxx400.00 110", true,
        "VoltInMode 1|Primary Int 400|Primary Frac 00|MultPrim 0|Secondary 110", "multiplier blank"},
    {CMD_R98, "RAAA00001", "1.00", nullptr, "15", true, "Integration Time 15", "minutes"},
    {CMD_R98, "RAAA00001", "1.00", nullptr, "15.0", true, "Integration Time 15.0", "the time as text"},
    {CMD_RDB, "RAAA00001", "1.00", nullptr, "7", true, "KDX500New_CurrFS 07", "one digit"},
    {CMD_RDB, "RAAA00001", "1.00", nullptr, " 7", true, "KDX500New_CurrFS 07", "a leading blank"},
    {CMD_RDB, "RAAA00001", "1.00", nullptr, "07 ", true, "KDX500New_CurrFS 07", "a trailing blank"},
    {CMD_R7F, "RAAA00001", "1.00", ConnectionSequence, "2100", true, "WiringMode 1|reads 120,118,0|connected 1",
        "two outputs, second wiring"},
    {CMD_R7F, "RAAA00001", "1.00", ConnectionSequence, "210", true, "WiringMode 9|reads 0,0,0|connected 1",
        "three characters: nothing written"},
    {CMD_R7F, "RAAA00001", "1.00", ConnectionSequence, "21000", true, "WiringMode 9|reads 0,0,0|connected 1",
        "five characters: nothing written"},
    {CMD_RA0, "QAAA00001", "1.00", WiringMode0, "P,2,0250.50,010", true, "Var Digital 1 72|Disabled Digital 1 0",
        "a pulse output"},
    {CMD_RA0, "QAAA00001", "1.00", WiringMode0, "D", true, "Var Digital 1 -|Disabled Digital 1 1",
        "an output switched off"},
    {CMD_RC0, "QAAA00001", "1.00", WiringMode0, "00,1,0100.00", true, "Counter Var 1 68|Counter Resolution 1 1",
        "a counter input"},

    // ---- The setup text: no length or content check.
    {CMD_R5F, "WAAH00001", "3.05", nullptr, "W80=19200,E;W84=07;", true, "Baud 6|Logic 07", "register items"},
    {CMD_R5F, "WAAH00001", "3.05", nullptr, "R84=07;", true, "Baud -|Logic 07",
        "an item whose first letter is not read"},
    {CMD_R5F, "WAAH00001", "3.05", nullptr, "VER=1;OA=00", true, "Baud -|Logic -", "no item: nothing decoded"},
    {CMD_R5F_1_274, "WAAH00001", "3.05", nullptr, "W84=05;", true, "Baud -|Logic 05", "the module setup text"},

    // ---- RAM download records: the end code ends the download; a length
    // the layout does not know ends it (energy) or is read again; what
    // cannot be values is read again.
    {CMD_R52, "WAAH00001", "3.05", Download, kEnergy9300, true, "next 5", "KDX 9200 family, eight values"},
    {CMD_R52, "WAAH00001", "3.05", Download, kEnergy9300.substr(0, 57), true, "download ended",
        "KDX 9200 family, 57 characters"},
    {CMD_R52, "WAAH00001", "3.05", Download, kEnergy9300.substr(0, 27), true, "next 5",
        "KDX 9200 family: the length is not checked"},
    {CMD_R52, "WAAH00001", "3.05", Download, "000150324" "15" "0033" "001.2k00?.3k", true, "next 84",
        "a value that is none: read again"},
    {CMD_R52, "WAAH00001", "3.05", Download, "E004", true, "download ended", "the end"},
    {CMD_R52, "WAAH00001", "3.05", Download, "E004      ", true, "download ended", "the end padded"},
    {CMD_R52, "DAAA00001", "3.00", Download, "000150324" "0815" "15" "001.2k000.5k", true, "next 5",
        "HVL 7100, two values"},
    {CMD_R52, "DAAA00001", "3.00", Download, "000150324" "0815" "15" + Repeat(30, '0'), true, "download ended",
        "HVL 7100, five values: a length it does not know"},
    {CMD_R51, "PAAA00001", "2.00", Download, "000150324" "33" "001.2k" "0000.5", true, "next 5",
        "two values, 23 characters"},
    {CMD_R51, "PAAA00001", "2.00", Download, "000150324" "33" "001.2k" "0000.50", true, "download ended",
        "24 characters"},
    {CMD_R51, "PAAA00001", "2.00", Download, "0001503", true, "download ended", "shorter than a record"},
    {CMD_R52_001, "WAAH00001", "3.05", Download, "000 XX" + kEnergy9300.substr(3) + " XX" + kEnergy9300.substr(3),
        true, "next 112", "two records"},
    {CMD_R52_001, "WAAH00001", "3.05", Download, "000 XX15032?", true, "next 84",
        "what cannot be values: a single-record read"},
    {CMD_R52_001, "WAAH00001", "3.05", Download, "E004 XX", true, "download ended", "the end, padded"},
    {CMD_R53, "WAAH00001", "3.05", Download, "000" "150324" "033" + Repeat(780, '0'), true, "next 35",
        "792 characters"},
    {CMD_R53, "WAAH00001", "3.05", Download, "000" "150324" "033" + Repeat(778, '0'), true, "next 36",
        "790 characters: read again"},
    {CMD_R53, "WAAH00001", "3.05", Download, "000" "15032?" "033" + Repeat(780, '0'), true, "next 36",
        "a header that is no value: read again"},
    {CMD_R53, "WAAH00001", "3.05", Download, "E006", true, "download ended", "the end"},
    {CMD_R56_56, "WAAH00001", "3.05", Download, "0001234001020304", true, "next 57", "the header"},
    {CMD_R56_56, "WAAH00001", "3.05", Download, "000123400102030", true, "next 57",
        "an odd header: the records follow whatever it gave"},
    {CMD_R56, "PAAA00001", "2.00", Download, "E007", true, "download ended", "the end (older chain)"},
    {CMD_R57_57, "WAAH00001", "3.05", Download, "000" + kStamp + kValues4, true, "next 58", "four values"},
    {CMD_R57_57, "WAAH00001", "3.05", Download, "000" + kStamp + kValues4.substr(0, 25), true, "next 57",
        "a value cut short: read again"},
    {CMD_R57, "PAAA00001", "2.00", Download, "000" + kStamp + kValues4, true, "next 52", "the older chain"},
    {CMD_R5B, "WAAA00001", "2.46", Download, SampleBlock(3, kStamp + "0230.12" "0001.25"), true, "next 58",
        "three records of 26"},
    {CMD_R5B, "WAAA00001", "2.46", Download, SampleBlock(3, kStamp + "0230.12" "0001.25" "0"), true, "next 57",
        "records of 27: one record instead"},
    {CMD_R5B, "WAAA00001", "2.46", Download, SampleBlock(0, ""), true, "next 57", "no records counted"},
    {CMD_R5B, "WAAA00001", "2.46", Download, "E007", true, "download ended", "the end"},
    {CMD_R58, "WAAH00001", "3.05", Download, "0000110000000000", true, "next 45", "twelve flags at 4-15"},
    {CMD_R58, "WAAH00001", "3.05", Download, "011", true, "download ended", "no flags: nothing recorded"},
    {CMD_R58, "PAAA00001", "2.00", Download, "0" "240315" "100000" "110000000000" "0001" "0001" "0015", true,
        "next 45", "date, flags, ratios and interval"},
    {CMD_R58, "WAAH00001", "3.05", Download, "E005", true, "download ended", "the end"},
    {CMD_R59, "WAAH00001", "3.05", Download, "0 XX", true, "next 41", "a stream cut after its marker"},
    {CMD_R59, "WAAH00001", "3.05", Download, "E005", true, "download ended", "the end"},

    // ---- Recording files and memory areas.
    {CMD_R80_153, "WAAH00001", "3.05", nullptr, "01,000101000000,01,384,1,0;02,000101000000,07,384,1,0;", true,
        "directory 01,000101000000,01,384,1,0;02,000101000000,07,384,1,0;", "two entries"},
    {CMD_R80_153, "WAAH00001", "3.05", nullptr, "E004;", true, "directory E004;", "the end as first entry"},
    {CMD_R80_153, "WAAH00001", "3.05", nullptr, "E004", true, "directory E004", "no directory"},
    {CMD_R81, "WAAH00001", "3.05", FileSetupOfOneFile, "01,1,000384,0,000101000000000101000000,0102030405", true,
        "integration 900|variables 5|reading 0", "a file's setup"},
    {CMD_R81, "WAAH00001", "3.05", FileSetupOfOneFile, "01", true, "integration 0|variables 0|reading 0",
        "one field: none is validated"},
    {CMD_R80_7, "PAAI00001", "2.10", AreaList, "0010000020000000ABCD", true, "items 0010000020000000ABCD",
        "the sizes"},
    {CMD_R80_7, "PAAI00001", "2.10", AreaList, "0010", true, "items 0010", "one size"},
    {CMD_R80_0, "PAAI00001", "2.10", Download, "0100", true, "download ended|resume 0", "an area header ending in 00"},
    {CMD_R80_0, "PAAI00001", "2.10", Download, "0101", true, "download 1|resume 168", "an area with data"},
    {CMD_R80_0, "PAAI00001", "2.10", nullptr, "01,02", true, "dialog 01,02", "the harmonics memory setup"},
    {CMD_R80_4, "PAAI00001", "2.10", Download, "E101", true, "download ended|messages 1", "no data in the area"},

    // ---- Time bands, holidays and the schedule.
    {CMD_RD1_1, "RAAI00001", "2.10", nullptr, kPeriod, true, "Hour 1 07|Fascia 1 1|next 245",
        "eight switching points"},
    {CMD_RD1_2, "RAAI00001", "2.10", nullptr, kPeriod.substr(0, 39), true, "Hour 1 -|Fascia 1 -1|next 246",
        "39 characters: written nothing"},
    {CMD_RD1_3, "RAAI00001", "2.10", nullptr, "07001", true, "Hour 1 -|Fascia 1 -1|next 247", "one point"},
    {CMD_RD1_4, "RAAI00001", "2.10", nullptr, "--001" + kPeriod.substr(5), true, "Hour 1 --|Fascia 1 1|next 248",
        "an hour that is no number, as received"},
    {CMD_RD1_B, "RAAI00001", "2.10", nullptr, Repeat(48, '1'), true, "next 255", "the first half"},
    {CMD_RD1_C, "RAAI00001", "2.10", MatrixFirstHalf, Repeat(36, '0'), true,
        "Month_Day " + Repeat(48, '1') + Repeat(36, '0') + "|next 260", "the second half: 84 in all"},
    {CMD_RD1_C, "RAAI00001", "2.10", MatrixFirstHalf, Repeat(30, '0'), true, "Month_Day -|next 260",
        "fewer than 84 in all: nothing written"},
    {CMD_RD9, "RAAI00001", "2.10", nullptr, "1,A,2512" + Repeat(76, '0'), true,
        "Enable 1|Period 10|Day_1 25|Month_1 11|editor 1", "flag, period and holidays"},
    {CMD_RD9, "RAAI00001", "2.10", nullptr, "0", true, "Enable 0|Period 0|Day_1 -1|Month_1 -1|editor 1",
        "one field: Enable and Period written in any case"},
    {CMD_RD9, "RAAI00001", "2.10", nullptr, "1,3,0101", true, "Enable 1|Period 3|Day_1 -1|Month_1 -1|editor 1",
        "a holiday field shorter than 80"},
    {CMD_RD9_299, "RAAI00001", "2.10", ScheduleFirstRecord, "0000", true, "records 1|next 299|dialog 0",
        "the first answer, stored whatever it holds"},
    {CMD_RD9_299, "RAAI00001", "2.10", ScheduleLaterRecord, "2406" "01060001" "02220002", true,
        "records 2|next 299|dialog 0", "a day record"},
    {CMD_RD9_299, "RAAI00001", "2.10", ScheduleLaterRecord, "0000    ", true, "records 1|next 59|dialog 1",
        "the end mark padded"},
    {CMD_RD9_299, "RAAI00001", "2.10", ScheduleLaterRecord, "0000-END", true, "records 1|next 59|dialog 1",
        "the end mark and text"},

    // ---- Writes: the acknowledgement is the first four characters; any
    // other text is not done.
    {CMD_W90, "WAAH00001", "3.05", QueuedWrite, "E000", true, "queue position 1", "done"},
    {CMD_W90, "WAAH00001", "3.05", QueuedWrite, "E000  ", true, "queue position 1", "done, padded"},
    {CMD_W90, "WAAH00001", "3.05", QueuedWrite, "E00", true, "queue position 0", "short: sent again"},
    {CMD_W90, "WAAH00001", "3.05", QueuedWrite, "OK", true, "queue position 0", "a short text: sent again"},
    {CMD_W90, "WAAH00001", "3.05", QueuedWrite, "E001 refused", true, "queue position 0",
        "a code and text: sent again"},
    {CMD_W90, "WAAH00001", "3.05", QueuedWrite, "E008", true, "queue position 0", "refused: sent again"},
    {CMD_RUC, "PAAI00001", "2.10", SingleRead, "ABC", true, "next stays", "a read without a handler: text"},
    {CMD_SCHEDULE_LINE, "RAAI00001", "2.10", ScheduleLines, "E000", true, "line 1|next 300", "a line taken"},

    // ---- No answer of the read: a write's "E000", a damaged text, a code
    // the handler gives no meaning. The read waits on.
    {CMD_R94, "WAAH00001", "3.05", DownloadPacedByStatus, "E000", false, "status as before|auto 1|next 98",
        "a write's acknowledgement"},
    {CMD_R94, "WAAH00001", "3.05", DownloadPacedByStatus, "1 1\x01", false, "status as before|auto 1|next 98",
        "a control character"},
    {CMD_R94, "WAAH00001", "3.05", DownloadPacedByStatus, "E002", false, "status as before|auto 1|next 98",
        "a code the handler gives no meaning"},
    {CMD_RAC, "DAAA00001", "3.00", SixCounters, "E002", false, "Nr. counters -1|count 6", "a refusal"},
    {CMD_W90, "WAAH00001", "3.05", QueuedWrite, "W00H00001", false, "queue position 1",
        "a write's answer is a code: a read's text the line delivered late"},
    {CMD_R52, "WAAH00001", "3.05", Download, "E000", false, "next 84", "the acknowledgement of the write before"},
};

// Puts a recording frame in place of the one the base fixture made, sends one row through the
// link's scanner and puts the handler's effects into words.
class AnswerShapesTest : public DispatchTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first, since it makes the frame that is replaced here.
        DispatchTest::SetUp();
        frame.reset(); // one main-frame state at a time
        // Created only after the old frame is gone. A single reset(new ...) would build the new
        // frame while the old one still existed.
        shapes = new LineShapesFrame;
        // From here on the base fixture's pointer owns the object; shapes merely gives access to
        // the recorders, which the base type does not have.
        frame.reset(shapes);
        frame->m_nPollPeriodMs = 5000;
        // The search rows print this flag as "paused", so it has to start from a known value: the
        // unsupported code "XAAA00001" is the row that expects it to become 1.
        frame->m_bLinkPaused = FALSE;
        folder = MakeTempDir("shapes");
    }

    // The texts the handlers show and name files by.
    static void SetLangStrings()
    {
        // The two texts are what the module test rows look for: "000" must end in "notice passed"
        // and "X01" in "notice failed".
        SetLangString(61272, "passed");
        SetLangString(61273, "failed");
        // The list starts with a comma, so its first field is empty and ENR is the field at index
        // 1.
        SetLangString(60641, ",ENR,FEN,MMX,HAR,PER,VDR,MAM,EVL,WC1,WC2,WFC,NON,TC1,TC2,TC3");
    }

    // The row's instrument and situation, its request on the line, and the
    // frame of its answer as the line's bytes: whether the link took it.
    bool Run(const Shape& row)
    {
        // The instrument has to be selected before the request is built and the situation
        // arranged, because the situations change fields of g_pInstrument.
        Select(row.serial, row.release);
        ForgetTakenAnswer();
        BuildRequestFrame(row.command);
        // Not before BuildRequestFrame(): Download and SingleRead copy g_nCurrentCommand, which
        // has to name this row's request by then.
        if (row.arrange)
            row.arrange(*shapes);
        const std::string bytes = Framed(row.payload);
        // The whole buffer is cleared, so no bytes of a longer answer from the row before remain
        // behind this one.
        std::memset(g_pReceiveBuffer, 0, RECEIVE_BUFFER_SIZE);
        // Copied by length and not as a C string, because the check byte is an XOR and may be
        // zero. The frame has to fit into RECEIVE_BUFFER_SIZE; the longest text in the table has
        // 792 characters.
        std::memcpy(g_pReceiveBuffer, bytes.data(), bytes.size());
        g_nReceiveLength = static_cast<int>(bytes.size());
        // The scanner keeps its place, its running check and its state in globals between calls.
        // They are set here to what a link has that has just sent its request: nothing scanned, no
        // check gathered, waiting for STX.
        g_nScanStart = g_nAnswerStart = 0;
        g_byBcc = g_byNulMask = 0;
        g_nFrameScanState = SCAN_WAIT_STX;
        g_nLinkState = LINK_RECEIVE;
        // The frame arrives in one piece, so a single call must see its end. A result other than
        // "dispatched" counts as not taken, whatever the reason.
        return ScanAnswerBytes(static_cast<int>(bytes.size())) == FRAME_SCAN_DISPATCHED;
    }

    // The default "-" tells a key that was never written from one written empty: the release row
    // answered with "E001" expects "release " with nothing after it, not "release -".
    static std::string Key(const char* section, const char* key)
    {
        return GetProfileString(section, key, "-").str();
    }
    // A missing key reads as -1, as in "Fascia 1 -1" where a period of the wrong length was not
    // written.
    static std::string IntKey(const char* section, const char* key)
    {
        return FormatC("%d", GetProfileInt(section, key, -1)).str();
    }
    // The stored text with its padding, so a shifted field shows even when its digits are right.
    // The code is used as an index without a check.
    static std::string Slot(int code) { return g_pInstrument->m_astrValue[code].str(); }
    // An empty list gives an empty text, since back() needs an element. That is how the row with
    // the closed dialog comes to expect "date " and nothing more.
    static std::string Last(const std::vector<std::string>& v) { return v.empty() ? std::string() : v.back(); }
    static std::string LastText(const std::vector<CString>& v) { return v.empty() ? std::string() : v.back().str(); }

    // What the handler of the command did, in words a row can name.
    std::string Outcome(int command)
    {
        // Reads the globals, the profile and the recorders as Run() left them, so it must be
        // called before anything is reset. It changes nothing itself.
        CInstrument& inst = *g_pInstrument;
        // The recorders belong to LineShapesFrame, so they are reached through shapes and not
        // through the base fixture's frame.
        LineShapesFrame& f = *shapes;
        const std::string next = FormatC("%d", g_nNextCommand).str();
        // Chosen by command and not by handler, so that each case prints just the state its rows
        // are about. A row for a further command needs a case here.
        switch (command) {
        case CMD_R63_55:
            // The three flags separate the read's two roles: a keep-alive releases the next step,
            // and a probe ends the search or lets it go on.
            return std::string("step ") + (g_bSendNextQueued ? "released" : "waits") + "|search " +
                   (g_bSearchLinkParams ? "on" : "off") + "|paused " + (f.m_bLinkPaused ? "1" : "0");
        case CMD_R78:
            // The frequency depends on the release's suffix letter: "3.05" expects 100 and "3.05M"
            // expects 500.
            return "release " + Key("COM", "Release Number") + "|chain " + (g_bIdentityReadChain ? "1" : "0") +
                   FormatC("|frequency %g", inst.m_fFsFrequency).str();
        case CMD_R7F_004:
            return "type " + Key("VELMORO", "Type");
        case CMD_R7F_001:
            // The unit is the last character of the stored unit text, "F" after "T=F". The
            // channels come from the module codes: "03,02,00,00" gives 5.
            return FormatC("tou %d/%d|unit %c|options %s|channels %d|read %d", inst.m_nTouMode, inst.m_bTou5,
                inst.m_strTemperatureUnit.Right(1)[0], inst.m_strOptions.c_str(), inst.m_ioModules.m_nCount,
                inst.m_ioModules.m_bConfigurationRead)
                .str();
        case CMD_R7F_002_149:
            return "memo " + inst.m_strMemoryTypes.str() + "|memo field " + (inst.m_bHasMemoField ? "1" : "0");
        case CMD_R94:
            return "status " + inst.m_strDataType.str() + "|auto " + (inst.m_bAutoDownloadRequest ? "1" : "0") +
                   "|next " + next;
        case CMD_R7F_002:
            return "notice " + LastText(f.astrInOutWaitTexts);
        case CMD_R40:
        case CMD_R3D:
            // Slot 27 is the first field of nine characters in layout A, so it shows whether the
            // offset is still right where the width changes.
            return "slot 0 " + Slot(0) + "|slot 27 " + Slot(27) + "|next " + next;
        case CMD_R3E:
            // Slot 29 is a code the short layout does not carry, which tells a layout that was
            // recognised from one that was dropped.
            return "slot 0 " + Slot(0) + "|slot 29 " + Slot(29) + "|next " + next;
        case CMD_R3D_90:
            return "slot 0 " + Slot(0) + "|slot 27 " + Slot(27) + "|next " + next;
        case CMD_R3D_04:
            // The first and the last of the three fields, which is enough to see that all were cut
            // at the right places.
            return "slot 257 " + Slot(257) + "|slot 259 " + Slot(259);
        case CMD_R64:
            return "slot 80 " + Slot(80) + "|slot 36 " + Slot(36);
        case CMD_R3D_02:
            return "slot 228 " + Slot(228);
        case CMD_R3D_03:
            return "slot 241 " + Slot(241);
        case CMD_R3F:
            return "slot 57 " + Slot(57);
        case CMD_R64_0:
            return "slot 35 " + Slot(35) + "|next " + next;
        case CMD_R00:
        case CMD_R06:
            // Prints what follows STX in the joined text. Without an STX, Find() gives -1 and
            // Mid(0) the whole text, so both forms print alike.
            return "joined " + g_strJoinedAnswer.Mid(g_strJoinedAnswer.Find(STX) + 1).str();
        case CMD_R70_88:
            return "date " + LastText(f.astrProgrammingDates);
        case CMD_R71_89:
            return "time " + LastText(f.astrProgrammingTimes);
        case CMD_RAB:
            // The written setting is 0 for direction 1 and 1 for the others in the rows: "2" gives
            // 1, and so does "--", which reads as direction 0.
            return "Monodirectional " + IntKey("PROGR INSTR", "Monodirectional") +
                   FormatC("|direction %d", inst.m_nCounterDirection).str();
        case CMD_RAC:
            // The setting is the place in a list and not the count: 6 counters are written as 1, 8
            // as 2, and a count not listed, such as 4, as 0.
            return "Nr. counters " + IntKey("PROGR INSTR", "Nr. counters") +
                   FormatC("|count %d", inst.m_nCounterCount).str();
        case CMD_R83:
            return "map " + inst.m_strPhaseMap.str() + FormatC("|mode %d", inst.m_nPhaseMapMode).str();
        case CMD_R80:
            // The baud rate is written as its index: 9600 expects 5 and 19200 expects 6. The rate
            // 14400, not in the table, also expects 5.
            return "Baud " + IntKey("PROGR INSTR", "Baud") + "|Parity " + IntKey("PROGR INSTR", "Parity");
        case CMD_R84:
            return "Logic " + Key("COM", "Logic");
        case CMD_R90:
            return "CT Ratio " + Key("PROGR INSTR", "CT Ratio");
        case CMD_R92:
            return "VoltInMode " + IntKey("PROGR INSTR", "VoltInMode") + "|Primary Int " +
                   Key("PROGR INSTR", "Primary Int") + "|Primary Frac " + Key("PROGR INSTR", "Primary Frac") +
                   "|MultPrim " + IntKey("PROGR INSTR", "MultPrim") + "|Secondary " + Key("PROGR INSTR", "Secondary");
        case CMD_R98:
            return "Integration Time " + Key("PROGR INSTR", "Integration Time");
        case CMD_RDB:
            return "KDX500New_CurrFS " + Key("PROGR INSTR", "KDX500New_CurrFS");
        case CMD_R7F:
            // The first three pending codes show which reads the wiring answer has asked for.
            // Those of a wrong length stay 0,0,0, yet the connection is complete in each of the
            // rows.
            return "WiringMode " + IntKey("PROGR INSTR", "WiringMode") +
                   FormatC("|reads %d,%d,%d|connected %d", f.m_anPendingCodes[0], f.m_anPendingCodes[1],
                       f.m_anPendingCodes[2], inst.m_bConnected)
                       .str();
        case CMD_RA0:
            return "Var Digital 1 " + Key("VELMORO", "Var Digital 1") + "|Disabled Digital 1 " +
                   Key("VELMORO", "Disabled Digital 1");
        case CMD_RC0:
            return "Counter Var 1 " + Key("VELMORO", "Counter Var 1") + "|Counter Resolution 1 " +
                   Key("VELMORO", "Counter Resolution 1");
        case CMD_R5F:
        case CMD_R5F_1_274:
            // Baud is read as text here and as a number for CMD_R80. A setup text without that
            // register therefore shows "Baud -" and not -1.
            return "Baud " + Key("PROGR INSTR", "Baud") + "|Logic " + Key("COM", "Logic");
        case CMD_R51:
        case CMD_R52:
        case CMD_R52_001:
        case CMD_R53:
        case CMD_R56:
        case CMD_R56_56:
        case CMD_R57:
        case CMD_R57_57:
        case CMD_R5B:
        case CMD_R58:
        case CMD_R59:
            // These reads share one question: is the download still running, and with which read.
            // The next command means nothing once the download has ended, so it is left out then.
            return g_bMemoryDownloadActive ? "next " + next : std::string("download ended");
        case CMD_R80_153:
            return "directory " + Last(f.directories);
        case CMD_R81:
            // Without a listed file the fields print as -1 instead of reading a record that is not
            // there.
            return FormatC("integration %d|variables %d|reading %d", f.files.empty() ? -1 : f.files[0].m_nIntegrationTime,
                f.files.empty() ? -1 : f.files[0].m_nVariableCount, f.m_bReadingFileSetups)
                .str();
        case CMD_R80_7:
            return "items " + f.m_strDownloadItems.str();
        case CMD_R80_0:
            // The same read serves two purposes. If the harmonics dialog was opened, its text is
            // the outcome; otherwise the answer was an area header within a download, and the flag
            // and the resume command tell it.
            if (!f.harmonicsSetups.empty())
                return "dialog " + f.harmonicsSetups.back();
            // The resume command counts only while the download goes on: "0100" ends it and prints
            // 0, "0101" keeps it and expects 168.
            return std::string(g_bMemoryDownloadActive ? "download 1" : "download ended") +
                   FormatC("|resume %d", g_bMemoryDownloadActive ? f.m_nResumeCommand : 0).str();
        case CMD_R80_4:
            return std::string(g_bMemoryDownloadActive ? "download 1" : "download ended") +
                   FormatC("|messages %d", f.downloadMessages).str();
        case CMD_RD1_1:
        case CMD_RD1_2:
        case CMD_RD1_3:
        case CMD_RD1_4: {
            // The section's number is worked out from the command, so the four period commands
            // must stay consecutive: CMD_RD1_1 reads "Period 1" and CMD_RD1_4 "Period 4".
            const CString section = FormatC("Period %d", command - CMD_RD1_1 + 1);
            return "Hour 1 " + Key(section.c_str(), "Hour 1") + "|Fascia 1 " + IntKey(section.c_str(), "Fascia 1") +
                   "|next " + next;
        }
        case CMD_RD1_B:
            return "next " + next;
        case CMD_RD1_C:
            return "Month_Day " + Key("Month_Day", "Setup Month_Day") + "|next " + next;
        case CMD_RD9:
            // The holiday "2512" comes out as Day_1 25 and Month_1 11, as the month is stored
            // counting from 0. The period is one hexadecimal digit, so "A" is 10.
            return "Enable " + IntKey("Holiday", "Enable") + "|Period " + IntKey("Holiday", "Period") + "|Day_1 " +
                   IntKey("Holiday", "Day_1") + "|Month_1 " + IntKey("Holiday", "Month_1") +
                   FormatC("|editor %d", f.timeBandEditors).str();
        case CMD_RD9_299:
            // The three numbers tell a stored record, with the same read again, from the end mark,
            // with the count unchanged and the dialog opened.
            return FormatC("records %d|next %d|dialog %d", static_cast<int>(f.m_astrScheduleA.size()), g_nNextCommand,
                f.scheduleDialogs)
                .str();
        case CMD_W90:
            return FormatC("queue position %d", g_nQueuePos).str();
        case CMD_RUC:
            return std::string("next ") + (g_nNextCommand == CMD_RUC ? "stays" : "moved");
        case CMD_SCHEDULE_LINE:
            return FormatC("line %d|next %d", f.m_nScheduleLine, g_nNextCommand).str();
        default:
            // No row expects this text, so a command without a case fails its comparison instead
            // of passing unnoticed.
            return "no outcome for this command";
        }
    }

    // The same object as the base fixture's frame, under its real type. It does not own it and
    // must be set again whenever that frame is replaced.
    LineShapesFrame* shapes = nullptr;
    // One temporary folder for all rows; the test points each new frame's data and download paths
    // at it.
    std::string folder;
};

} // namespace

// Takes the rows one after the other, each on fresh globals, an empty profile and a new frame, and
// compares both the link's verdict and the handler's effects.
TEST_F(AnswerShapesTest, EveryShapeAHandlerIsDescribedToTakeIsTakenOnTheLineWithItsOutcome)
{
    for (const Shape& row : kShapes) {
        // The trace names the failing row by request, shape and payload. It is built while the
        // frame before is still there, since the command's text is read from that frame's table.
        SCOPED_TRACE(std::string(frame->m_astrCommandText[row.command].str()) + " (" +
                     std::to_string(row.command) + "), " + row.what + ": \"" + row.payload + "\"");
        // The situations set flags and never put them back, so without this a queued job or a
        // download would carry over into the next row.
        ResetEngineGlobals();
        // The handlers write their settings into this file. Emptying it makes the "-" and -1 of
        // Outcome() mean that this row's answer wrote nothing.
        WriteFileBytes(ProfilePath(), "");
        // The old frame goes before the new one is made, as in SetUp(), and shapes then has to
        // follow the new object.
        frame.reset();
        shapes = new LineShapesFrame;
        frame.reset(shapes);
        frame->m_nPollPeriodMs = 5000;
        frame->m_bLinkPaused = FALSE;
        frame->m_strDownloadPath = frame->m_strDataPath = folder.c_str();
        SetLangStrings();
        // An expectation and not an assertion: a row that fails still has its outcome compared,
        // and the rows after it still run.
        EXPECT_EQ(Run(row), row.taken);
        // Compared for refused answers too, where it proves that the handler changed nothing.
        EXPECT_EQ(Outcome(row.command), row.outcome);
    }
}

} // namespace korvane::test
