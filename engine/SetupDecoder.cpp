// The decoder's frame: the fixed-position record of the older models, the
// item loop, the dispatch by register number and the work after the last item.
#include "engine/SetupDecoder.h"
#include "engine/ConfigFields.h"

#include "state/MainFrameState.h"
#include "engine/SetupFields.h"
#include "instrument/Identity.h"
#include "state/Instrument.h"
#include "link/CaptureLog.h"
#include "platform/Profile.h"
#include "state/ReportedValues.h"
#include "platform/HexDigit.h"

namespace {

// Turns an instrument's setup text into settings keys and instrument members, one "Wrr=fields"
// item at a time. Run first rewrites the fixed-position record of the models that send one, then
// looks up each register in a static table and calls the handler found there. Handlers store
// through WriteString and WriteInt, which fill a batch and note the register as reported; Flush
// commits that batch, at the latest after the last item. The free functions read the same table to
// tell which registers are decoded and which keys they store.
constexpr int kFirstRegister = 0x21;
// SetupKey keeps bare pointers, so the names it points at need static storage, as this array and
// the literals in the table have.
constexpr char kProgr[] = "PROGR INSTR";
// Both bounds are inclusive and match the lowest and highest rows set in FindRow. A row added
// outside them would be skipped by Run and by the queries below.
constexpr int kLastRegister = 0xF2;

// Thrown by a write the settings layer refuses (CR, LF or NUL in the text,
// or no settings file):
// the item is abandoned and decoding goes on with the next one.
struct RefusedWrite {
    // Held as copies, since a handler may pass a temporary key (FormatC("K-I%d", k)) that is gone
    // by the time Run logs the refusal.
    CString strSection;
    CString strKey;
};

struct Slice {
    // Counted from 0 in the raw record. Slices need not touch: {0, 10} is followed by {11, 1}, so
    // position 10 is not read. The last one ends at 143 + 2 = 145.
    int nStart;
    int nLength;
    int nRegister;
};

// The fixed record: fourteen slices, each the value of one register.
constexpr Slice kFixedRecord[] = {
    {0, 10, 0x80},  {11, 1, 0x82},  {13, 2, 0x84},  {16, 4, 0x90},  {21, 8, 0x92},
    {30, 2, 0x98},  {33, 12, 0xA0}, {46, 17, 0xA1}, {64, 18, 0xA3}, {83, 12, 0xB0},
    {96, 17, 0xB1}, {114, 18, 0xB3}, {133, 10, 0xD0}, {143, 2, 0xDB},
};

// '9' and '2' give 9 * 16 + 2 = 0x92. One bad digit makes the whole pair -1, which lies below
// kFirstRegister, so the caller's range test covers it too.
int HexPair(char hi, char lo)
{
    int h = HexDigitValue(hi), l = HexDigitValue(lo);
    return (h < 0 || l < 0) ? -1 : h * 16 + l;
}

// Control characters never reach the capture log as they are.
CString Printable(CString text)
{
    // The cast matters where char is signed: without it, characters from 0x80 up would count as
    // negative and be blanked. The text is a copy, so the caller's string keeps its characters.
    for (int i = 0; i < text.GetLength(); ++i)
        if (static_cast<unsigned char>(text[i]) < 0x20)
            text.SetAt(i, ' ');
    return text;
}

} // namespace

// Expects the raw record, since the slices are cut by position: a "6" at position 11 becomes
// "W82=6;". The result is built apart and assigned last, because each slice refers to positions in
// the original text.
void FixedSetupRecordToNative(CString& text)
{
    if (!g_pInstrument)
        return;
    CInstrument& inst = *g_pInstrument;
    if (!inst.IsKdx500Rel300() && !inst.IsKdx530Rel300())
        return;
    CString result;
    for (const Slice& s : kFixedRecord) {
        CString item = FormatC("W%02X=", s.nRegister) + text.Mid(s.nStart, s.nLength) + ";";
        // An X in the slice drops the item, so that register's handler does not run and its stored
        // settings stay. The "Wrr=" prefix has no X of its own, as %02X yields only hex digits.
        if (item.Find('X') < 0)
            result += item;
    }
    text = result;
}

CSetupDecoder::CSetupDecoder(CMainFrameState& frame, CInstrument& instrument)
    : m_frame(frame), m_inst(instrument), m_pBatch(std::make_unique<CProfileBatch>())
{
}

// Defined here because the header only forward-declares CProfileBatch, and the unique_ptr needs
// the complete type to delete it.
CSetupDecoder::~CSetupDecoder() = default;

// The notes come after the test, so a register counts as reported only once a value was accepted.
// The throw leaves the handler at this write: the item's later writes are not made, and nothing
// here takes back the earlier ones.
void CSetupDecoder::WriteString(const char* section, const CString& key, const CString& value)
{
    if (!m_pBatch->WriteString(section, key, value))
        throw RefusedWrite{section, key};
    NoteInstrumentRegisterKey(m_nRegister, section, key);
    NoteInstrumentRegister(m_nRegister);
}

void CSetupDecoder::WriteInt(const char* section, const CString& key, int value)
{
    WriteString(section, key, FormatC("%d", value));
}

// Handlers may call this in the middle of a run and the same batch then takes further writes, so
// it must stay usable after a commit.
void CSetupDecoder::Flush()
{
    m_pBatch->Commit();
}

void CSetupDecoder::Run()
{
    // A reference: the conversion and the added ";" below change the instrument's own string.
    CString& text = m_inst.m_strSetupString;
    if (text.IsEmpty())
        return;
    // Handlers raise this flag during the loop; it is acted on once, after the last item.
    m_bRescale = FALSE;
    NoteInstrumentRead();
    FixedSetupRecordToNative(text);
    text = ";" + text;

    // Item k lies between the k-th and the (k+1)-th ";"; an empty item ends
    // the loop. The text is read again for every item, as handlers may act
    // on the frame and the instrument.
    int start = 1;
    bool rangesRead = false;
    while (start <= text.GetLength()) {
        int end = text.Find(';', start);
        CString item = end < 0 ? text.Mid(start) : text.Mid(start, end - start);
        if (item.IsEmpty())
            break;
        // In ";W82=6;W84=01" the first item ends at 6 and the next starts at 7. No further ";" is
        // found from there, so start becomes 14, past the length of 13, and the loop ends.
        start = end < 0 ? text.GetLength() + 1 : end + 1;

        // The value runs from the first "=" to the second, if there is one: "W90=a=b" gives "a".
        // An item without "=" still reaches its handler, with an empty value.
        int eq = item.Find('=');
        CString name = eq < 0 ? item : item.Left(eq);
        CString value;
        if (eq >= 0) {
            value = item.Mid(eq + 1);
            int second = value.Find('=');
            if (second >= 0)
                value = value.Left(second);
        }
        int reg = HexPair(name[1], name[2]);
        // Must come before FindRow, whose mask would turn the -1 of a bad pair into 0xFF.
        if (reg < kFirstRegister || reg > kLastRegister)
            continue;
        // A register inside the range may have no row, 0x96 for one; its item is passed over and
        // the loop goes on.
        const Row* row = FindRow(reg);
        if (!row)
            continue;
        m_strItem = item;
        // Set before the call, because WriteString notes its keys under this register.
        m_nRegister = reg;
        // Records that the item was present, even if its handler then stores nothing or a write is
        // refused.
        rangesRead = rangesRead || reg == 0x90 || reg == 0x92;
        try {
            (this->*(row->handler))(value, row->channel);
        } catch (const RefusedWrite& refused) {
            AppendCaptureLog("Setup item not stored ([" + Printable(refused.strSection) + "] "
                + Printable(refused.strKey) + " refused): " + Printable(item) + "\n");
        }
    }
    Flush();

    // Over Modbus these models scale their readings by the input ranges
    // alone: the connection scaled with the defaults before this read.
    if (rangesRead && m_frame.m_bModbus && m_inst.IsKdx7300OrKdx7140S()) {
        FullScalesFromSettings(m_inst);
        m_bRescale = TRUE;
    }
    // With a poll period other than 1000 ms the flag has no effect here.
    if (m_bRescale && m_frame.m_nPollPeriodMs == 1000)
        m_frame.RecalcActiveViewScale();
    // The wiring list is chosen first: two of its model tests rename the model.
    CString wiring = GetWiringStatusText();
    const CString& model = m_inst.m_strTypeName.IsEmpty() ? m_inst.m_strModel : m_inst.m_strTypeName;
    m_frame.UpdateStatusBar(m_inst.m_strSerialNumber, model, wiring);
}

// The table is built on the first call and not changed afterwards, so the returned pointer stays
// valid. The mask keeps any number inside the 256 rows but would fold 0x192 onto 0x92, so callers
// check the range first.
const CSetupDecoder::Row* CSetupDecoder::FindRow(int reg)
{
    struct Table {
        // Value-initialised: a null handler marks a register nobody decodes.
        Row rows[256] = {};
        Table()
        {
            auto set = [this](int reg, Handler h, int channel = 0, std::vector<SetupKey> keys = {}) {
                rows[reg] = {h, channel, std::move(keys)};
            };
            // The programming settings each register stores; the handler
            // picks among them by model.
            set(0x7F, &CSetupDecoder::OnOutputsAndWiring);
            set(0x80, &CSetupDecoder::OnSerialPort, 1, {{kProgr, "Baud"}, {kProgr, "Parity"}});
            set(0x81, &CSetupDecoder::OnSerialPort, 2, {{kProgr, "Baud_COM2"}, {kProgr, "Parity_COM2"}});
            set(0x82, &CSetupDecoder::OnPowerDigits, 0, {{kProgr, "Power Digits"}});
            set(0x83, &CSetupDecoder::OnPhaseMap);
            set(0x84, &CSetupDecoder::OnLogicAddress, 0, {{"COM", "Logic"}});
            set(0x89, &CSetupDecoder::OnClock);
            set(0x90, &CSetupDecoder::OnCurrentInput, 0,
                {{kProgr, "CT Ratio"}, {kProgr, "CurrInMode"}, {kProgr, "K-I1"}, {kProgr, "K-I2"}, {kProgr, "K-I3"},
                    {kProgr, "K-I4"}, {kProgr, "K-I5"}, {kProgr, "K-I6"}, {kProgr, "K-I7"}, {kProgr, "K-I8"},
                    {kProgr, "K-I9"}, {kProgr, "K-I10"}, {kProgr, "K-I11"}, {kProgr, "K-I12"}, {kProgr, "Range_Volt"},
                    {kProgr, "OutputV"}, {kProgr, "Range_Amp"}, {kProgr, "OutputA"}, {kProgr, "RangeA_Flex"}});
            set(0x91, &CSetupDecoder::OnCurrentConstantUnit, 0, {{kProgr, "KTA_Unit"}, {kProgr, "KTA_Decimal"}});
            set(0x92, &CSetupDecoder::OnVoltageInput, 0,
                {{kProgr, "VT Ratio"}, {kProgr, "VoltInMode"}, {kProgr, "K-U"}, {kProgr, "Primary Int"},
                    {kProgr, "Primary Frac"}, {kProgr, "Secondary"}, {kProgr, "MultPrim"}});
            set(0x93, &CSetupDecoder::OnWindowOrVoltageUnit, 0,
                {{kProgr, "Window"}, {kProgr, "KTV_Unit"}, {kProgr, "KTV_Decimal"}});
            set(0x9A, &CSetupDecoder::OnClampsRatio, 0, {{kProgr, "Clamps Ratio"}, {kProgr, "CT Ratio"}});
            set(0x9B, &CSetupDecoder::OnLightOnTime, 0, {{kProgr, "Light On Time"}});
            set(0x9C, &CSetupDecoder::OnSynchronisation, 0,
                {{kProgr, "SyncMode"}, {kProgr, "SyncLeft"}, {kProgr, "SyncRight"}});
            set(0xDA, &CSetupDecoder::OnWiringMode, 0,
                {{kProgr, "WiringMode"}, {kProgr, "VL1_Rms Int"}, {kProgr, "VL1_Rms Frac"}, {kProgr, "PF1 Int"},
                    {kProgr, "PF1 Frac"}, {kProgr, "MultiplicVL1"}, {kProgr, "MultiplicPF1"}, {kProgr, "Clamp FS"},
                    {kProgr, "CurrInMode"}});
            // Set points 1 to 10: 0x21 gives channel 1 and 0x2A gives 10.
            for (int reg = 0x21; reg <= 0x2A; ++reg)
                set(reg, &CSetupDecoder::OnSetPoint, reg - 0x20);
            // I/O module channels: registers 0xA0.. for the odd channels, 0xB0.. for the even.
            set(0xA0, &CSetupDecoder::OnDigitalOutput, 1);
            set(0xA1, &CSetupDecoder::OnDigitalOutputAlarm, 1);
            set(0xA2, &CSetupDecoder::OnAnalogInput, 1);
            set(0xA3, &CSetupDecoder::OnAnalogOutput, 1);
            set(0xA4, &CSetupDecoder::OnDigitalOutput, 3);
            set(0xA5, &CSetupDecoder::OnDigitalOutputAlarm, 3);
            set(0xA6, &CSetupDecoder::OnAnalogInput, 3);
            set(0xA7, &CSetupDecoder::OnAnalogOutput, 3);
            set(0xA8, &CSetupDecoder::OnDigitalOutput, 5);
            set(0xA9, &CSetupDecoder::OnRegisterA9, 5);
            set(0xAA, &CSetupDecoder::OnModuleAlarm, 1);
            set(0xAB, &CSetupDecoder::OnCounterDirection, 0, {{kProgr, "Monodirectional"}});
            set(0xAC, &CSetupDecoder::OnCounterCount, 0, {{kProgr, "Nr. counters"}});
            set(0xB0, &CSetupDecoder::OnDigitalOutput, 2);
            set(0xB1, &CSetupDecoder::OnDigitalOutputAlarm, 2);
            set(0xB2, &CSetupDecoder::OnAnalogInput, 2);
            set(0xB3, &CSetupDecoder::OnAnalogOutput, 2);
            set(0xB4, &CSetupDecoder::OnDigitalOutput, 4);
            set(0xB5, &CSetupDecoder::OnDigitalOutputAlarm, 4);
            set(0xB6, &CSetupDecoder::OnAnalogInput, 4);
            set(0xB7, &CSetupDecoder::OnAnalogOutput, 4);
            set(0xB8, &CSetupDecoder::OnDigitalOutput, 6);
            set(0xB9, &CSetupDecoder::OnDigitalOutputAlarm, 6);
            set(0xBA, &CSetupDecoder::OnModuleAlarm, 2);
            set(0xBB, &CSetupDecoder::OnModuleAlarm, 4);
            set(0xBC, &CSetupDecoder::OnModuleAlarm, 6);
            set(0xC0, &CSetupDecoder::OnCounter1);
            set(0xC1, &CSetupDecoder::OnCounter2);
            set(0xC3, &CSetupDecoder::OnAnalogOutput, 3);
            set(0xC5, &CSetupDecoder::OnLeakageFullScale, 0, {{"VELMORO", "FS_Leackage"}});
            set(0xD3, &CSetupDecoder::OnAnalogOutput, 4);
            set(0xD6, &CSetupDecoder::OnSetupRegD6D7, 0xD6);
            set(0xD7, &CSetupDecoder::OnSetupRegD6D7, 0xD7);
            set(0xD8, &CSetupDecoder::OnDateTimeFormat);
            set(0xDB, &CSetupDecoder::OnOption, 0xDB, {{kProgr, "KDX500New_CurrFS"}});
            set(0xDC, &CSetupDecoder::OnOption, 0xDC, {{kProgr, "EnCounterMode"}});
            set(0xDD, &CSetupDecoder::OnOption, 0xDD, {{kProgr, "ClampsMode"}});
            set(0xDE, &CSetupDecoder::OnOption, 0xDE, {{kProgr, "Language"}});
            set(0xDF, &CSetupDecoder::OnOption, 0xDF, {{kProgr, "ClampsCheck"}});
            set(0x94, &CSetupDecoder::OnMemoryAreas);
            set(0x95, &CSetupDecoder::OnRecordingSetup);
            set(0x97, &CSetupDecoder::OnSamplingStartStop);
            set(0x98, &CSetupDecoder::OnIntegrationTime, 0,
                {{"RAM SETUP", "IntegrationTime"}, {kProgr, "Integration Time"}});
            set(0x99, &CSetupDecoder::OnVdropSetup);
            set(0xD1, &CSetupDecoder::OnTimeBands);
            set(0xD9, &CSetupDecoder::OnHolidays);
            set(0xE0, &CSetupDecoder::OnPrinterMode);
            set(0xE1, &CSetupDecoder::OnNumericPrintout);
            set(0xE2, &CSetupDecoder::OnGraphicPrintout);
            set(0xE3, &CSetupDecoder::OnPrintoutWindow);
            set(0xE4, &CSetupDecoder::OnLoadProfilePrintout);
            set(0xF1, &CSetupDecoder::OnMmavgSetup);
            set(0xF2, &CSetupDecoder::OnWcapSetup);
        }
    };
    static const Table table;
    const Row& row = table.rows[reg & 0xFF];
    return row.handler ? &row : nullptr;
}

bool IsDecodedSetupRegister(int reg)
{
    return reg >= kFirstRegister && reg <= kLastRegister && CSetupDecoder::FindRow(reg) != nullptr;
}

// Hands out a copy of the row's keys. A decoded register whose row lists none, such as 0x89, also
// gives an empty vector.
std::vector<SetupKey> DecodedSetupKeys(int reg)
{
    if (!IsDecodedSetupRegister(reg))
        return {};
    return CSetupDecoder::FindRow(reg)->keys;
}

bool IsIoChannelRegister(int reg)
{
    if (!IsDecodedSetupRegister(reg))
        return false;
    // Decided by handler, not by number: 0xC3 counts because it uses OnAnalogOutput, while 0xAB,
    // next to the module alarm 0xAA, does not. A new channel handler has to be added to this list.
    const CSetupDecoder::Handler h = CSetupDecoder::FindRow(reg)->handler;
    return h == &CSetupDecoder::OnSetPoint || h == &CSetupDecoder::OnDigitalOutput
        || h == &CSetupDecoder::OnDigitalOutputAlarm || h == &CSetupDecoder::OnAnalogInput
        || h == &CSetupDecoder::OnAnalogOutput || h == &CSetupDecoder::OnRegisterA9
        || h == &CSetupDecoder::OnModuleAlarm;
}

// Must run before the decoding, as Run does not call it. Registers without a row have no keys and
// fall through; a key listed for two registers, such as "CT Ratio" for 0x90 and 0x9A, is simply
// forgotten twice.
void ForgetReportedSetup()
{
    // The programming keys a send noted for a register go with it too.
    for (int reg = kFirstRegister; reg <= kLastRegister; ++reg)
        if (!IsIoChannelRegister(reg))
            for (const SetupKey& key : DecodedSetupKeys(reg))
                ForgetInstrumentKey(key.section, key.key);
    ForgetInstrumentSetup(IsIoChannelRegister);
}

// The decoder is a temporary, so its batch and rescale flag last for this one pass only.
void CMainFrameState::DecodeSetupString()
{
    if (!g_pInstrument)
        return;
    CSetupDecoder(*this, *g_pInstrument).Run();
}
