// The changed-settings job of the programming dialog: each group of settings
// is compared with what the settings file holds for the instrument; the
// groups that differ are stored and their write commands queued.
#include <algorithm>
#include <functional>
#include <vector>

#include "instrument/Identity.h"
#include "instrument/Release.h"
#include "instrument/ValueFormat.h"
#include "link/LinkGlobals.h"
#include "platform/Profile.h"
#include "setup/ProgrInstrModel.h"
#include "setup/WiringLists.h"
#include "state/Instrument.h"
#include "state/MainFrameState.h"
#include "state/ReportedValues.h"

namespace {

const char kProgr[] = "PROGR INSTR";

// An instrument must be set before the job runs, because the helpers here go straight through the
// global pointer.
CInstrument& I() { return *g_pInstrument; }
BOOL ReleaseAtLeast(float release) { return IsReleaseAtLeast(release, I().m_strRelease); }
// A key absent from the file yields the default, so an entry equal to that default counts as
// unchanged.
CString Text(const char* key, const char* def = "") { return GetInstrumentString(kProgr, key, def); }
int Number(const char* key, int def = 0) { return GetInstrumentInt(kProgr, key, def); }

// The stored text and the dialog's hold the same value (zero-padding aside).
bool Same(const char* key, const CString& value, const char* def = "") { return SameSetupValue(Text(key, def), value); }

// What a job will store and send, gathered before anything is written.
struct ChangeSet {
    // Only a reference to the model is kept, so the model must outlive the set.
    explicit ChangeSet(const CProgrInstrModel& model) : m_model(model) {}
    // Deferred file writes. They run only once the queue is accepted, so until then Text() and
    // Number() in the enclosing namespace still read the old stored values.
    std::vector<std::function<void()>> writes;
    std::vector<int> queue;
    std::vector<int> readBacks;
    // The group that writes command: a register the instrument never
    // reported and the user left as shown stores and sends nothing.
    // A group whose fields the user left as the form showed them sends
    // nothing either: what the form showed is the instrument's value or, for
    // a value it never reported, a default.
    void Group(int command)
    {
        // The answer gates Store, Queue and ReadBack until the next Group call, so a new block
        // without its own call inherits the previous block's answer. Command 0 always opens the
        // gate and suits a block with its own test for user edits, as the clock has.
        // IsWriteLeftOut also closes it for a command whose text ends in "=", which would send no
        // value.
        m_open = command == 0 || (!m_model.IsWriteLeftOut(command) && !m_model.IsUntouched(command));
    }
    void Store(const char* section, const char* key, const CString& value)
    {
        if (!m_open)
            return;
        // The names are copied into the closure, since a key such as FormatC("K-I%d", i + 1) is a
        // temporary whose buffer is gone by the time the write runs.
        CString s = section, k = key;
        writes.push_back([s, k, value] {
            WriteProfileString(s, k, value);
            NoteInstrumentKey(s, k);
        });
    }
    void Store(const char* section, const char* key, int value)
    {
        if (!m_open)
            return;
        CString s = section, k = key;
        writes.push_back([s, k, value] {
            WriteProfileInt(s, k, value);
            NoteInstrumentKey(s, k);
        });
    }
    void Text(const char* key, const CString& value) { Store(kProgr, key, value); }
    void Number(const char* key, int value) { Store(kProgr, key, value); }
    // A command goes out once per job, however many groups ask for it.
    void Queue(int command)
    {
        // The order of first request is kept. Command 7, for example, can be asked for by the CT
        // ratio block and again by the input block, and is queued at its first place.
        if (m_open && std::find(queue.begin(), queue.end(), command) == queue.end())
            queue.push_back(command);
    }
    void ReadBack(int code)
    {
        // Unlike Queue, this does not look for duplicates, so a caller must ask for a code once.
        // Outside the small family nothing is collected.
        if (m_open && I().IsSmallFam())
            readBacks.push_back(code);
    }

private:
    const CProgrInstrModel& m_model;
    bool m_open = true;
};

} // namespace

// Works in two phases: the numbered blocks only compare and gather into a ChangeSet, then the
// queue is submitted and, if accepted, the file and the instrument record are updated. Returns -1
// when the user did not confirm or the queue was refused, 0 when there is nothing to send, and 1
// when commands were queued. Some dialog members are padded or converted on the way, so they may
// differ from the entered form even after -1 or 0.
int CProgrInstrModel::PrepareSendChanges()
{
    CMainFrameState& frame = *GetMainFrame();
    CInstrument& inst = I();
    // Untouched fields are found by comparing signatures with those of the form as shown. This
    // must precede the zero-padding and the wiring conversion below, which alter the same members
    // and would make an untouched field look edited.
    NoteLeftOutWrites();
    CheckEntries();
    if (!frame.m_bUserConfirmed)
        return -1;
    // The question is asked only when a ratio really changed on a small-family instrument;
    // declining ends the job before the queue is prepared.
    if (inst.IsSmallFam() && RatiosChanged() && !ConfirmRatioChange())
        return -1;
    frame.PrepareCommandQueue();
    BuildSetupCommands();
    // Scans the command texts for ones ending in "=". It has to run before the first Group call,
    // because IsWriteLeftOut consults its result.
    NoteEmptyWrites();

    const BOOL inputMode = IsInputModeModel();
    const BOOL twoPort = IsTwoPortModel();
    const BOOL kdx7110Fam = inst.IsKdx7110() || inst.IsKdx7300OrKdx7140S();
    const BOOL newRelease = ReleaseAtLeast(2.00f);
    ChangeSet c(*this);

    // 1a, 1b. Serial port.
    c.Group(1);
    if (inst.IsNotSerialGY()) {
        if (twoPort && m_bCom2Selected) {
            // An absent baud or parity key counts as 5 or 0, the same defaults the other port's
            // branch uses.
            if (Number("Baud_COM2", 5) != m_nBaudSel || Number("Parity_COM2", 0) != m_nParitySel) {
                c.Number("Baud_COM2", m_nBaudSel);
                c.Number("Parity_COM2", m_nParitySel);
                // The COM section follows the second port only when m_bHasCom2 is 1; in the branch
                // below it follows the first port when the flag is 0.
                if (inst.m_bHasCom2 == 1) {
                    c.Store("COM", "Baud", m_nBaudSel);
                    c.Store("COM", "Parity", m_nParitySel);
                }
                c.Queue(1);
            }
        } else {
            // The Modbus framing takes part in the comparison only for these families with Modbus
            // active; elsewhere a different framing alone does not trigger the command.
            const BOOL framing =
                frame.m_bModbus && (inst.IsKdx520Fam() || inst.IsKdx526Fam() || inst.IsKdx7300OrKdx7140S());
            bool changed = Number("Baud", 5) != m_nBaudSel || Number("Parity", 0) != m_nParitySel;
            if (framing)
                changed = changed || GetProfileInt("NET SETUP", "AsciiModbus", 1) != m_bUseAsciiModbus;
            if (changed) {
                c.Number("Baud", m_nBaudSel);
                c.Number("Parity", m_nParitySel);
                // The two framing keys are written as a complementary pair, so exactly one of them
                // is 1.
                c.Store("NET SETUP", "AsciiModbus", m_bUseAsciiModbus ? 1 : 0);
                c.Store("NET SETUP", "RTUModbus", m_bUseAsciiModbus ? 0 : 1);
                if (inst.m_bHasCom2 == 0) {
                    c.Store("COM", "Baud", m_nBaudSel);
                    c.Store("COM", "Parity", m_nParitySel);
                }
                c.Queue(1);
                c.ReadBack(113);
            }
        }
    }
    // 2. Power digits.
    c.Group(2);
    if (inst.IsNotSmallKdx8400Kdx52xOrLetterFam() && Number("Power Digits") != m_nPowerDigits) {
        c.Number("Power Digits", m_nPowerDigits);
        c.Queue(2);
    }
    // 3. Logical address.
    c.Group(3);
    // The address is compared as hexadecimal text without regard to case or leading zeros: "0a"
    // and "A" both reduce to "A", so nothing is sent.
    if (!SameSetupValue(GetLinkLogicAddress(""), m_strLogic)) {
        c.Store("COM", "Logic", m_strLogic);
        c.Queue(3);
        c.ReadBack(114);
    }
    // 4.
    c.Group(105);
    if (inst.IsKdx9200Rel301() && Number("ClampsCheck") != m_bClampsCheck) {
        c.Number("ClampsCheck", m_bClampsCheck);
        c.Queue(105);
    }
    // 5, 6. HVL 2400 coefficients.
    if (inst.IsHvl2400()) {
        c.Group(8);
        if (!Same("K-U", m_strKU)) {
            c.Text("K-U", m_strKU);
            c.Queue(8);
        }
        c.Group(7);
        // One differing coefficient is enough to store all twelve, under the keys K-I1 to K-I12
        // for indexes 0 to 11, together with K-U.
        bool changed = false;
        for (int i = 0; i < 12; ++i)
            changed = changed || !Same(FormatC("K-I%d", i + 1), m_astrKI[i]);
        if (changed) {
            for (int i = 0; i < 12; ++i)
                c.Text(FormatC("K-I%d", i + 1), m_astrKI[i]);
            c.Text("K-U", m_strKU);
            c.Queue(7);
        }
    }
    // 7.
    c.Group(74);
    if (inputMode && Number("ClampsMode") != m_nClampsMode) {
        c.Number("ClampsMode", m_nClampsMode);
        // The new mode is gathered for storing in any case, but its command is sent only for
        // current input modes other than 0 and 3.
        if (m_nCurrInMode != 0 && m_nCurrInMode != 3)
            c.Queue(74);
    }
    // 8, 9, 10, 11. KT units or ratios.
    if (inst.HasKtUnitOption()) {
        c.Group(101);
        if (!Same("KTA_Unit", m_strKtaUnit) || !Same("KTA_Decimal", m_strKtaDecimal)) {
            c.Text("KTA_Unit", m_strKtaUnit);
            c.Text("KTA_Decimal", m_strKtaDecimal);
            c.Queue(101);
        }
        c.Group(102);
        if (!Same("KTV_Unit", m_strKtvUnit) || !Same("KTV_Decimal", m_strKtvDecimal)) {
            c.Text("KTV_Unit", m_strKtvUnit);
            c.Text("KTV_Decimal", m_strKtvDecimal);
            c.Queue(102);
        }
    } else {
        c.Group(7);
        if (!Same("CT Ratio", m_strCtRatio)) {
            c.Text("CT Ratio", m_strCtRatio);
            // With the clamps check on, a Rel301 instrument gets the ratio stored but not sent by
            // this block.
            if (!inst.IsKdx9200Rel301() || m_bClampsCheck == 0)
                c.Queue(7);
            if (!inst.IsKdx9200Rel301())
                c.ReadBack(115);
        }
        c.Group(8);
        if (!Same("VT Ratio", m_strVtRatio)) {
            c.Text("VT Ratio", m_strVtRatio);
            c.Queue(8);
            c.ReadBack(116);
        }
    }
    // 12, 13. Inputs.
    const int w = m_nWiringModeIndex;
    if (inputMode) {
        c.Group(7);
        bool current = false;
        // For value 9 the mode is stored without marking the group as changed, so it does not by
        // itself queue command 7. For value 8 on the kdx7110Fam models a differing mode is neither
        // stored nor sent.
        if (w == 9) {
            c.Number("CurrInMode", m_nCurrInMode);
        } else if (Number("CurrInMode") != m_nCurrInMode && !(kdx7110Fam && w == 8)) {
            c.Number("CurrInMode", m_nCurrInMode);
            current = true;
        }
        // The comparison ignores leading zeros, so the padding matters for the stored text, which
        // gets the four-digit form of the default "0001".
        PadLeftWithZeros(m_strRange, 4);
        // The range and output members are shared by the input modes, so the mode decides which
        // keys they belong to: 1 uses the volt keys, 2 the ampere keys, and 3 only RangeA_Flex.
        // Mode 0 stores none of them.
        if (m_nCurrInMode == 1 && (!Same("Range_Volt", m_strRange, "0001") || Number("OutputV") != m_nOutput)) {
            c.Text("Range_Volt", m_strRange);
            c.Number("OutputV", m_nOutput);
            current = true;
        } else if (m_nCurrInMode == 2 &&
                   (!Same("Range_Amp", m_strRange, "0001") || Number("OutputA") != m_nOutput)) {
            c.Text("Range_Amp", m_strRange);
            c.Number("OutputA", m_nOutput);
            current = true;
        } else if (m_nCurrInMode == 3 && Number("RangeA_Flex") != m_nOutput) {
            c.Number("RangeA_Flex", m_nOutput);
            current = true;
        }
        if (current)
            c.Queue(7);
        c.Group(8);
        bool voltage = false;
        if (Number("VoltInMode") != m_nVoltInMode) {
            c.Number("VoltInMode", m_nVoltInMode);
            voltage = true;
        }
        // The ratio parts count only with a nonzero voltage mode and a wiring value other than 5.
        // They are stored together even if just one differs, so the file keeps a consistent set.
        if (m_nVoltInMode != 0 && w != 5 &&
            (!Same("Primary Int", m_strPrimaryInt, "001") || !Same("Primary Frac", m_strPrimaryFrac, "00") ||
             !Same("Secondary", m_strSecondary, "001") || Number("MultPrim") != m_nMultPrim)) {
            c.Text("Primary Int", m_strPrimaryInt);
            c.Text("Primary Frac", m_strPrimaryFrac);
            c.Text("Secondary", m_strSecondary);
            c.Number("MultPrim", m_nMultPrim);
            voltage = true;
        }
        if (voltage)
            c.Queue(8);
    }
    // 14, 15, 16.
    c.Group(10);
    if (inst.IsNotKdx500SmallHvlKdx520OrLetterFam() && !Same("Light On Time", m_strLightOnTime)) {
        c.Text("Light On Time", m_strLightOnTime);
        c.Queue(10);
    }
    c.Group(34);
    if (inst.HasMemory() && inst.HasRamOptionMemoryOnly() && !Same("Solar Hour", m_strSolarHour, "02")) {
        c.Text("Solar Hour", m_strSolarHour);
        c.Queue(34);
    }
    // Command 0 leaves the gate open; m_bClockEdited decides instead whether the user set the
    // clock.
    c.Group(0);
    // Clock parts are compared as exact text rather than through Same, so "5" and "05" count as
    // different here.
    if (inst.HasMemory() && m_bClockEdited &&
        (Text("Year", "94") != m_strClockYear || Number("Week Day") != m_nWeekDay ||
         Text("Seconds", "00") != m_strClockSeconds || Text("Minutes", "00") != m_strClockMinutes ||
         Text("Month", "01") != m_strClockMonth || Text("Day", "01") != m_strClockDay ||
         Text("Hour", "00") != m_strClockHour)) {
        for (const auto& [key, value] : {std::pair<const char*, CString*>{"Day", &m_strClockDay},
                                          {"Month", &m_strClockMonth}, {"Year", &m_strClockYear},
                                          {"Hour", &m_strClockHour}, {"Minutes", &m_strClockMinutes},
                                          {"Seconds", &m_strClockSeconds}})
            c.Text(key, *value);
        c.Number("Week Day", m_nWeekDay);
        // Setting the clock takes both commands, so they are always queued together.
        c.Queue(4);
        c.Queue(39);
    }
    // 17. Synchronisation.
    c.Group(71);
    // Either default for SyncLeft reduces to "50" in the comparison, so an entry of 50 matches an
    // absent key on both kinds of release.
    if (inst.HasSyncMode() &&
        (!Same("SyncLeft", m_strSyncLeft, inst.HasReleaseSuffixMFWH() ? "050" : "50") ||
         !Same("SyncRight", m_strSyncRight, "00") || Number("SyncMode") != m_nSyncMode)) {
        c.Text("SyncLeft", m_strSyncLeft);
        c.Text("SyncRight", m_strSyncRight);
        c.Number("SyncMode", m_nSyncMode);
        c.Queue(71);
    }
    // 18, 19. Wiring.
    if (inst.IsKdx9200Rel301SmallKdx8400Kdx7110Kdx9200Kdx52xOrLetterFam()) {
        c.Group(73);
        // The member itself is overwritten with the code, and everything below that reads it sees
        // the code instead of the list position.
        m_nWiringModeIndex = WiringPositionToCode(m_nWiringModeIndex);
        const int code = m_nWiringModeIndex;
        const int stored = Number("WiringMode");
        // On a KDX8400, code 2 is sent again even when 2 is already stored: the first test is
        // false, but the second makes the block count as changed. The group gate still applies.
        bool changed = stored != code || (inst.IsKdx8400() && stored == 2 && code == 2);
        if (ClampFullScaleApplies()) {
            changed = changed || !Same("Clamp FS", m_strClampFs, "00");
            c.Text("Clamp FS", m_strClampFs);
        }
        if (changed) {
            c.Number("WiringMode", code);
            c.Queue(73);
            c.ReadBack(125);
        }
        if (inputMode && code == 5 &&
            (!Same("VL1_Rms Int", m_strVl1RmsInt, "001") || !Same("VL1_Rms Frac", m_strVl1RmsFrac, "00") ||
             !Same("PF1 Int", m_strPf1Int, "1") || !Same("PF1 Frac", m_strPf1Frac, "000") ||
             Number("MultiplicVL1") != m_nMultiplicVl1 || Number("MultiplicPF1") != m_nMultiplicPf1)) {
            // The widths 3, 2, 1 and 3 match the defaults "001", "00", "1" and "000" used in the
            // comparison.
            PadLeftWithZeros(m_strVl1RmsInt, 3);
            PadLeftWithZeros(m_strVl1RmsFrac, 2);
            PadLeftWithZeros(m_strPf1Int, 1);
            PadLeftWithZeros(m_strPf1Frac, 3);
            c.Text("VL1_Rms Int", m_strVl1RmsInt);
            c.Text("VL1_Rms Frac", m_strVl1RmsFrac);
            c.Text("PF1 Int", m_strPf1Int);
            c.Text("PF1 Frac", m_strPf1Frac);
            c.Number("MultiplicVL1", m_nMultiplicVl1);
            c.Number("MultiplicPF1", m_nMultiplicPf1);
            // These values travel with the wiring command. If the mode already asked for it, a
            // second request would add code 125 to the read-backs twice.
            if (!changed) {
                c.Queue(73);
                c.ReadBack(125);
            }
        }
    }
    // 20, 21, 22. Counter mode and language.
    if (inputMode) {
        c.Group(72);
        if (Number("EnCounterMode") != m_nEnCounterMode) {
            c.Number("EnCounterMode", m_nEnCounterMode);
            c.Queue(72);
        }
        c.Group(85);
        if (Number("Language") != m_nLanguage) {
            c.Number("Language", m_nLanguage);
            c.Queue(85);
        }
    }
    c.Group(85);
    // If a model also passed through the input-mode block, the file would still show the old
    // language here, since writes are deferred. The same value is then gathered twice, and Queue
    // keeps a single 85.
    if ((inst.IsKdx526Fam() || inst.IsKdx507() || inst.IsKdx8400()) && Number("Language") != m_nLanguage) {
        c.Number("Language", m_nLanguage);
        c.Queue(85);
    }
    // 23, 24, 25. Clamps ratio and current full scale.
    if (inst.IsKdx9200Rel301()) {
        c.Group(75);
        // The clamps check selects which value counts on these instruments: the clamps ratio when
        // it is on, the current full scale below when it is off.
        if (m_bClampsCheck && !Same("Clamps Ratio", m_strClampsRatio)) {
            c.Text("Clamps Ratio", m_strClampsRatio);
            c.Queue(75);
        }
        c.Group(86);
        if (!m_bClampsCheck && !Same("KDX500New_CurrFS", m_strCurrentFullScale)) {
            c.Text("KDX500New_CurrFS", m_strCurrentFullScale);
            c.Queue(86);
        }
    } else {
        c.Group(86);
        if (inst.HasNewCurrentFullScale() && !Same("KDX500New_CurrFS", m_strCurrentFullScale)) {
            c.Text("KDX500New_CurrFS", m_strCurrentFullScale);
            c.Queue(86);
            c.ReadBack(124);
        }
    }
    // 26, 27, 28.
    if (inst.IsHvl7100()) {
        c.Group(93);
        if (Number("Monodirectional") != m_bMonodirectional) {
            c.Number("Monodirectional", m_bMonodirectional);
            c.Queue(93);
        }
        c.Group(94);
        if (Number("Nr. counters") != m_nCounters) {
            c.Number("Nr. counters", m_nCounters);
            c.Queue(94);
        }
    }
    c.Group(150);
    if (inst.HasWinOption() && Number("Window") != m_nWindow) {
        c.Number("Window", m_nWindow);
        c.Queue(150);
    }
    // 29.
    c.Group(231);
    if (inst.IsKdx9300() && newRelease) {
        const int s = GetComboSelection(1295);
        // The list index is stored as two hexadecimal digits, so selection 10 becomes "0A".
        // Selection 0 gives "00", which equals the default "0" and sends nothing. A negative index
        // is skipped.
        if (s >= 0 && !SameSetupValue(GetInstrumentString("VELMORO", "FS_Leackage", "0"), FormatC("%02X", s))) {
            c.Store("VELMORO", "FS_Leackage", FormatC("%02X", s));
            c.Queue(231);
        }
    }
    // 30-33. Options of the newer releases.
    const BOOL dateOrder = IsDateOrderModel();
    // Shared by the two model conditions below. These settings are compared with the instrument
    // record instead of the file, and nothing is stored for them here.
    auto formats = [&] {
        c.Group(233);
        const int source = GetComboSelection(1206);
        if (source >= 0 && source != inst.m_nSetupRegD7)
            c.Queue(233);
        c.Group(234);
        // A missing selection, reported as a negative index, is treated as entry 0, whereas the
        // source list above is skipped in that case.
        const int order = std::max(GetComboSelection(1089), 0);
        const int format = std::max(GetComboSelection(1090), 0);
        if (order != inst.m_nDateFormat || format != inst.m_nTimeFormat)
            c.Queue(234);
    };
    // -1 means no new value. The selection is held here because the instrument record may change
    // only after the queue has been accepted.
    int newRegD6 = -1;
    if (dateOrder && !inst.IsKdx526Fam()) {
        c.Group(232);
        const int d6 = GetComboSelection(1207);
        if (d6 >= 0 && d6 != inst.m_nSetupRegD6) {
            newRegD6 = d6;
            c.Queue(232);
        }
        formats();
    }
    if (inst.IsKdx526Fam() && newRelease)
        formats();
    // 34.
    c.Group(9);
    if ((inst.IsNotSmallHvl7100Kdx8400Kdx7110Kdx9200Kdx52xOrLetterFam() ||
         inst.IsSmallOrLetterFamOrKdx52xNotVariantS() || inst.IsKdx8400()) &&
        !Same("Integration Time", m_strIntegrationTime)) {
        c.Text("Integration Time", m_strIntegrationTime);
        c.Queue(9);
        c.ReadBack(117);
    }
    // 35.
    if (inst.IsKdx9300() || (inst.IsKdx7300OrKdx7140S() && newRelease)) {
        // No Group call precedes this block, so it still runs under the gate for command 9 set
        // above. If both blocks ask for command 9, it is queued once.
        PadLeftWithZeros(m_strIntegrationTimeAlt, 2);
        // Translated before the comparison, so that the file and the test both use the numeric
        // text "61".
        if (m_strIntegrationTimeAlt == "EX")
            m_strIntegrationTimeAlt = "61";
        if (!SameSetupValue(GetInstrumentString("RAM SETUP", "IntegrationTime", "15"), m_strIntegrationTimeAlt)) {
            c.Store("RAM SETUP", "IntegrationTime", m_strIntegrationTimeAlt);
            c.Queue(9);
        }
    }

    // The gathered writes are dropped together with an empty queue, so a value stored without a
    // command reaches the file only when another group queues something.
    if (c.queue.empty())
        return 0;
    // Refused as a whole before anything is stored.
    if (!frame.SetQueuedCommands(c.queue))
        return -1;
    // Commands 101 and 102 borrow the descriptions of 7 and 8 as their captions. The loop reads
    // the global queue, so it belongs after the queue has been set.
    for (int i = 0; i < COMMAND_QUEUE_SIZE; ++i) {
        if (g_anCommandQueue[i] == 101)
            frame.m_astrQueueCaption[i] = frame.m_astrCommandDescr[7];
        else if (g_anCommandQueue[i] == 102)
            frame.m_astrQueueCaption[i] = frame.m_astrCommandDescr[8];
    }
    // Writes run in the order gathered, so for a key stored twice the later value stands.
    for (const auto& write : c.writes)
        write();
    // Records the registers behind the queued commands; command 1 counts as register 0x81 when the
    // second port is selected on a two-port model.
    NoteSentRegisters(c.queue);
    // The serial number serves as the section name, so without one there is nowhere to reset the
    // two EN50160 entries.
    if (m_bEn50160Outdated && !inst.m_strSerialNumber.IsEmpty()) {
        WriteProfileInt(inst.m_strSerialNumber, "EN50160MINMAXAVG", 0);
        WriteProfileInt(inst.m_strSerialNumber, "EN50160VDROP", 0);
    }
    if (newRegD6 >= 0)
        inst.m_nSetupRegD6 = newRegD6;
    // Codes still pending from before are discarded, leaving only the read-backs of the groups
    // just queued.
    if (inst.IsSmallFam()) {
        frame.ClearPendingCodes();
        for (int code : c.readBacks)
            frame.AddPendingCode(code);
    }
    return 1;
}
