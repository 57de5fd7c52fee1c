// The change checks before a write and the whole-setup job of the
// programming dialog, without its window.
#include <algorithm>
#include <cstdio>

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

// Section name shared by the change checks, the ratio comparison and the save, so a value is
// compared under the same key it is later stored under.
const char kProgr[] = "PROGR INSTR";

// Dereferences the global pointer, so an instrument must be connected before the functions below
// run.
CInstrument& I() { return *g_pInstrument; }
CMainFrameState& Frame() { return *GetMainFrame(); }
BOOL ReleaseAtLeast(float release) { return IsReleaseAtLeast(release, I().m_strRelease); }
CString Stored(const char* key, const char* def = "") { return GetInstrumentString(kProgr, key, def); }
// A missing key reads as 0, the same as a stored 0; a caller that must tell them apart tests the
// text first, as numberChanged does.
int StoredInt(const char* key) { return GetInstrumentInt(kProgr, key, 0); }

BOOL IsKdx9200Fam() { return I().IsKdx9201OrKdx9200Rel500() || I().IsKdx9300(); }
BOOL IsKdx7110Fam() { return I().IsKdx7110() || I().IsKdx7300OrKdx7140S(); }
BOOL IsKdx52xFam() { return I().IsKdx520Fam() || I().IsKdx526Fam(); }
BOOL IsLetterFam()
{
    return I().IsSerialIXOrIAOrKdx472() || I().IsRzv430() || I().IsRzv6030() || I().IsKdx507() || I().IsKdx505();
}

// Position of the leakage list as the instrument's two hex digits; empty
// without a choice.
CString LeakageText(int position)
{
    // Position 0 is a real choice and gives "00", position 10 gives "0A"; only a negative
    // position, the combo box's "nothing selected", gives the empty text.
    return position >= 0 ? FormatC("%02X", position) : CString();
}

} // namespace

// Runs up to three checks in turn: ratios and clamps, leakage list, recordings. It starts from
// "confirmed" and a cleared EN50160 flag, so a model no check applies to passes unasked and an
// earlier send leaves nothing behind. A refusal clears m_bUserConfirmed and returns at once, which
// the caller must test before it queues anything.
void CProgrInstrModel::CheckEntries()
{
    CMainFrameState& frame = Frame();
    CInstrument& inst = I();
    frame.m_bUserConfirmed = 1;
    m_bEn50160Outdated = 0;

    // A warning is about a value the user really changed: a key the setup
    // read never stored counts as unchanged, and a text of another width
    // ("0" and "00") is the same value.
    auto textChanged = [](const char* section, const char* key, const CString& value) {
        const CString stored = GetInstrumentString(section, key, "");
        return !stored.IsEmpty() && !SameSetupValue(stored, value);
    };
    auto changed = [&](const char* key, const CString& value) { return textChanged(kProgr, key, value); };
    auto numberChanged = [](const char* key, int value) {
        const CString stored = GetInstrumentString(kProgr, key, "");
        // The empty test has to come first: StoredInt gives 0 for a missing key, so a member of 2
        // would otherwise count as changed against a setting that was never read.
        return !stored.IsEmpty() && StoredInt(key) != value;
    };

    if (inst.IsKdx9200Rel301()) {
        // The padding changes the members themselves, also when the user then cancels. It raises
        // no warning by itself, because SameSetupValue ignores leading zeros: "5" and "0005" are
        // the same ratio.
        PadLeftWithZeros(m_strCurrentFullScale, 2);
        PadLeftWithZeros(m_strCtRatio, 4);
        PadLeftWithZeros(m_strVtRatio, 4);
        PadLeftWithZeros(m_strClampsRatio, 4);
        const bool differs = changed("KDX500New_CurrFS", m_strCurrentFullScale) ||
                             changed("CT Ratio", m_strCtRatio) || changed("VT Ratio", m_strVtRatio) ||
                             numberChanged("ClampsCheck", m_bClampsCheck) ||
                             numberChanged("WiringMode", m_nWiringModeIndex) ||
                             changed("Clamps Ratio", m_strClampsRatio);
        if (differs && !AskUser(60242, 3)) {
            frame.m_bUserConfirmed = 0;
            return;
        }
    }

    if (inst.IsKdx9300() && ReleaseAtLeast(2.00f)) {
        const int position = GetComboSelection(1295);
        // With no selection there is nothing to write, so nothing is asked. SendAllQueue and
        // SaveSendAllSettings read the same combo box with the same test, which keeps the warning,
        // command 231 and the stored key in step.
        if (position >= 0 && textChanged("VELMORO", "FS_Leackage", LeakageText(position)) && !AskUser(60242, 3)) {
            frame.m_bUserConfirmed = 0;
            return;
        }
    }

    // From here on only the models whose recordings depend on the setup are checked; the others
    // leave with the write confirmed and the EN50160 flag clear.
    if (!((inst.HasMemoryLetterFOrRD() && inst.HasRamOption()) || IsKdx7110Fam() || IsKdx9200Fam() ||
          IsKdx52xFam() || IsLetterFam() || inst.IsSerialIZ()))
        return;
    // The settings hold the instrument's wiring code while the member holds a list position, so
    // the position is converted before the two are compared.
    const int code = WiringPositionToCode(m_nWiringModeIndex);
    bool recordingChanged = false;
    if (IsKdx52xFam()) {
        recordingChanged = changed("KDX500New_CurrFS", m_strCurrentFullScale) || changed("CT Ratio", m_strCtRatio) ||
                           changed("VT Ratio", m_strVtRatio) || numberChanged("WiringMode", code);
    } else if (IsLetterFam() || inst.IsSerialIZ()) {
        recordingChanged = changed("CT Ratio", m_strCtRatio) || changed("VT Ratio", m_strVtRatio) ||
                           numberChanged("WiringMode", code);
    } else {
        recordingChanged = numberChanged("WiringMode", code) || numberChanged("CurrInMode", m_nCurrInMode);
        // m_strRange and m_nOutput serve each current input mode in turn, so they are compared
        // only with the keys of the selected one. In mode 2 they are checked against Range_Amp and
        // OutputA; comparing with Range_Volt as well would report a change the user never made.
        if (m_nCurrInMode == 1)
            recordingChanged = recordingChanged || changed("Range_Volt", m_strRange) ||
                               numberChanged("OutputV", m_nOutput);
        else if (m_nCurrInMode == 2)
            recordingChanged = recordingChanged || changed("Range_Amp", m_strRange) ||
                               numberChanged("OutputA", m_nOutput);
        else if (m_nCurrInMode == 3)
            recordingChanged = recordingChanged || numberChanged("RangeA_Flex", m_nOutput);
        recordingChanged = recordingChanged || numberChanged("VoltInMode", m_nVoltInMode);
        // The primary and secondary fields count only with a voltage input mode other than 0 and
        // outside list position 5, where SendAllQueue does not queue command 8 either.
        if (m_nVoltInMode != 0 && m_nWiringModeIndex != 5)
            recordingChanged = recordingChanged || changed("Primary Int", m_strPrimaryInt) ||
                               changed("Primary Frac", m_strPrimaryFrac) || changed("Secondary", m_strSecondary) ||
                               numberChanged("MultPrim", m_nMultPrim);
    }
    if (!recordingChanged)
        return;
    const BOOL oldText = inst.IsRzv430() || inst.IsRzv6030() || inst.IsKdx50() || inst.IsKdx500FamWithAnswerFlag() ||
                         inst.IsKdx500Rel300() || inst.IsSerialIZ() || inst.IsSerialIXOrIAOrKdx472() ||
                         inst.IsKdx505() || inst.IsKdx507();
    // The other models' text is the harmonics memory send question, and no
    // harmonics memory setup follows a yes: they are asked only when an
    // EN50160 recording of theirs is on and gets switched off, in the words
    // that say so; otherwise the write goes ahead unasked.
    const CString& serial = inst.m_strSerialNumber;
    // Both EN50160 switches live in the section named by the serial number. One of them being
    // non-zero is enough, and without a serial number there is no section to look in, so the
    // recording counts as off.
    const BOOL en50160On = !serial.IsEmpty() && (GetProfileInt(ProgramSection::Named(serial), "EN50160MINMAXAVG", 0) != 0 ||
                                                 GetProfileInt(ProgramSection::Named(serial), "EN50160VDROP", 0) != 0);
    if (!oldText && !en50160On)
        return;
    // Asked Yes or No; the recording keys are switched off only when the
    // write goes ahead. A no keeps the form and what was typed in it.
    if (!AskUser(62610, 4)) {
        frame.m_bUserConfirmed = 0;
        return;
    }
    // Only a yes gets here. SaveSendAllSettings acts on the flag later, so a job that is stopped
    // or does not fit the queue leaves the recording switches as they were.
    m_bEn50160Outdated = 1;
}

// Both members are reformatted before the first comparison, so they are in fixed-point form
// whichever result is returned. The comparison is by exact text, unlike SameSetupValue: "100" and
// "0100.000" differ here, and so does a key that is not stored, which reads as empty.
BOOL CProgrInstrModel::RatiosChanged()
{
    FormatFixedPointText(m_strCtRatio, m_nCtRatioDecimals);
    FormatFixedPointText(m_strVtRatio, m_nVtRatioDecimals);
    if (Stored("VT Ratio") != m_strVtRatio)
        return TRUE;
    return Stored("CT Ratio") != m_strCtRatio;
}

BOOL CProgrInstrModel::ConfirmRatioChange() { return AskUser(60247, 4); }

// Lists the commands from the model tests and the current members without changing either. Writes
// that must stay out are not filtered here; PrepareSendAll does that afterwards.
// SaveSendAllSettings has its own model conditions for the keys behind these commands, so a change
// to a rule here has to be weighed there too.
std::vector<int> CProgrInstrModel::SendAllQueue()
{
    CInstrument& inst = I();
    const int w = m_nWiringModeIndex;
    const BOOL inputMode = IsInputModeModel();
    std::vector<int> queue;
    auto add = [&queue](int command) {
        // Several rules below can ask for the same command, such as 85 or 9. The first request
        // fixes its place in the queue and later ones are dropped, so the order of the rules is
        // the order of sending.
        if (std::find(queue.begin(), queue.end(), command) == queue.end())
            queue.push_back(command);
    };
    if (inst.IsNotSerialGY())
        add(1);
    if (w != 9 && inst.IsNotSmallKdx8400Kdx52xOrLetterFam())
        add(2);
    add(3);
    if (inst.IsKdx9200Rel301())
        add(105);
    if (inputMode && m_nCurrInMode != 0 && m_nCurrInMode != 3)
        add(74);
    // List position 9 sends no ratio writes at all. Elsewhere the models with the KT unit option
    // use 101 and 102 in place of 7 and 8.
    if (w != 9) {
        if (inst.HasKtUnitOption())
            add(101);
        else if (inst.IsKdx9200Rel301()) {
            // The clamps check decides between two sets: when it is off, 7 goes out here and 86
            // further down; when it is on, 7 is dropped and 75 takes the place of 86.
            if (m_bClampsCheck == 0)
                add(7);
        } else if (!(IsKdx7110Fam() && w == 8))
            add(7);
        // Position 5 has no command 8, and an RZV 430 gets it only when the fifth character of its
        // release text is K (GetAt counts from 0).
        if (inst.HasKtUnitOption())
            add(102);
        else if (w != 5 && (!inst.IsRzv430() || inst.m_strRelease.GetAt(4) == 'K'))
            add(8);
    }
    if (inst.IsNotKdx500SmallHvlKdx520OrLetterFam())
        add(10);
    if (inst.HasMemory()) {
        if (inst.HasRamOptionMemoryOnly())
            add(34);
        // The clock read with the setup is stale: it goes out only when
        // the user set it.
        if (m_bClockEdited) {
            // The KDX 8400 gets 39 alone, the other models with memory 4 followed by 39.
            if (!inst.IsKdx8400())
                add(4);
            add(39);
        }
    }
    if (inst.HasSyncMode())
        add(71);
    if (inst.IsKdx9200Rel301SmallKdx8400Kdx7110Kdx9200Kdx52xOrLetterFam())
        add(73);
    if (inputMode) {
        if (w != 9)
            add(72);
        add(85);
    }
    if (inst.IsKdx8400()) {
        add(85);
        add(9);
    }
    if (inst.IsKdx507())
        add(85);
    if (inst.IsKdx526Fam())
        add(85);
    if (inst.IsKdx9200Rel301())
        add(m_bClampsCheck ? 75 : 86);
    else if (inst.HasNewCurrentFullScale())
        add(86);
    if (inst.IsHvl7100()) {
        add(93);
        add(94);
    }
    if (inst.HasWinOption())
        add(150);
    const BOOL newRelease = ReleaseAtLeast(2.00f);
    // Needs a selected entry, since LeakageText has no digits for -1.
    if (inst.IsKdx9300() && newRelease && GetComboSelection(1295) >= 0)
        add(231);
    const BOOL dateOrder = IsDateOrderModel();
    if (dateOrder && !inst.IsKdx526Fam()) {
        add(232);
        add(233);
        add(234);
    }
    // The KDX 526 family is kept out of the group above and gets its own: 233 and 234 without 232,
    // and only from release 2.00.
    if (inst.IsKdx526Fam() && newRelease) {
        add(233);
        add(234);
    }
    if (dateOrder && !inst.IsKdx526Fam() && w != 9 && inst.HasMemoryLetterFOrRD())
        add(9);
    if (w != 9 && (inst.IsNotSmallHvl7100Kdx8400Kdx7110Kdx9200Kdx52xOrLetterFam() ||
                   inst.IsSmallOrLetterFamOrKdx52xNotVariantS()))
        add(9);
    return queue;
}

// Must run after BuildSetupCommands, which pads the members, so the settings hold the texts that
// went out. Each group asks for a model and usually for the command behind its keys; where the
// command was left out, the stored value stays. The writes are gathered in one batch and committed
// at the end.
void CProgrInstrModel::SaveSendAllSettings()
{
    CInstrument& inst = I();
    CMainFrameState& frame = Frame();
    const BOOL inputMode = IsInputModeModel();
    const int w = m_nWiringModeIndex;
    CProfileBatch ini;
    // What goes out to the instrument is its value from now on.
    auto text = [&ini](const char* key, const CString& value) {
        // Each write is paired with a note that the key now belongs to the connected instrument.
        // The lambdas are tied to one section, so the COM and VELMORO keys below repeat the pair
        // by hand.
        ini.WriteString(kProgr, key, value);
        NoteInstrumentKey(kProgr, key);
    };
    auto number = [&ini](const char* key, int value) {
        ini.WriteInt(kProgr, key, value);
        NoteInstrumentKey(kProgr, key);
    };

    // The keys of a write left out keep what the setup read stored.
    auto sent = [this](int command) { return !IsUnreportedAndUntouched(command); };
    if (inst.IsNotSerialGY() && sent(1)) {
        // Only the selected port's keys are written. With COM2 chosen on a two-port model, Baud
        // and Parity keep the values of the other port.
        if (IsTwoPortModel() && m_bCom2Selected) {
            number("Baud_COM2", m_nBaudSel);
            number("Parity_COM2", m_nParitySel);
        } else {
            number("Baud", m_nBaudSel);
            number("Parity", m_nParitySel);
        }
    }
    if (sent(3)) {
        ini.WriteString("COM", "Logic", m_strLogic);
        NoteInstrumentKey("COM", "Logic");
    }
    if (inst.IsNotSmallKdx8400Kdx52xOrLetterFam() && sent(2))
        number("Power Digits", m_nPowerDigits);
    if (inst.IsNotKdx500SmallHvlKdx520OrLetterFam() && sent(10))
        text("Light On Time", m_strLightOnTime);
    if ((inst.IsNotSmallHvl7100Kdx8400Kdx7110Kdx9200Kdx52xOrLetterFam() ||
         inst.IsSmallOrLetterFamOrKdx52xNotVariantS()) && sent(9))
        text("Integration Time", m_strIntegrationTime);
    if (inst.HasRamOptionMemoryOnly() && sent(34))
        text("Solar Hour", m_strSolarHour);
    if (inputMode) {
        if (sent(72))
            number("EnCounterMode", m_nEnCounterMode);
        if (sent(74))
            number("ClampsMode", m_nClampsMode);
        if (sent(85))
            number("Language", m_nLanguage);
    }
    // The ratio keys are what a setup read stores for registers 90 and 92 of
    // the models that keep ratios there; the HVL 2400 keeps coefficients and
    // the input-mode models their input descriptions, whose keys follow.
    const BOOL ratios = !inputMode && !inst.IsHvl2400();
    if (ratios && sent(7))
        text("CT Ratio", m_strCtRatio);
    if (ratios && sent(8))
        text("VT Ratio", m_strVtRatio);
    if (inst.IsKdx9200Rel301()) {
        if (sent(75))
            text("Clamps Ratio", m_strClampsRatio);
        if (sent(105))
            number("ClampsCheck", m_bClampsCheck);
    }
    if (inst.HasNewCurrentFullScale() && sent(86))
        text("KDX500New_CurrFS", m_strCurrentFullScale);
    if (inst.HasKtUnitOption()) {
        if (sent(101)) {
            text("KTA_Unit", m_strKtaUnit);
            text("KTA_Decimal", m_strKtaDecimal);
        }
        if (sent(102)) {
            text("KTV_Unit", m_strKtvUnit);
            text("KTV_Decimal", m_strKtvDecimal);
        }
    }
    const BOOL wiringModel = inst.IsKdx9200Rel301SmallKdx8400Kdx7110Kdx9200Kdx52xOrLetterFam();
    if (wiringModel && sent(73)) {
        // The key holds the instrument's wiring code, as the setup read stores it.
        number("WiringMode", WiringPositionToCode(w));
        // These fields belong to list position 5 of the input-mode models; at other positions
        // their keys keep what was stored before.
        if (inputMode && w == 5) {
            PadLeftWithZeros(m_strVl1RmsInt, 3);
            PadLeftWithZeros(m_strVl1RmsFrac, 2);
            PadLeftWithZeros(m_strPf1Int, 1);
            PadLeftWithZeros(m_strPf1Frac, 3);
            text("VL1_Rms Int", m_strVl1RmsInt);
            text("VL1_Rms Frac", m_strVl1RmsFrac);
            text("PF1 Int", m_strPf1Int);
            text("PF1 Frac", m_strPf1Frac);
            number("MultiplicVL1", m_nMultiplicVl1);
            number("MultiplicPF1", m_nMultiplicPf1);
        }
    }
    if (inputMode && sent(7)) {
        // Follows SendAllQueue, which does not queue command 7 for the KDX 7110 family at list
        // position 8.
        if (!(IsKdx7110Fam() && w == 8))
            number("CurrInMode", m_nCurrInMode);
        PadLeftWithZeros(m_strRange, 4);
        // The shared members go under the key of the selected mode, by the same mapping
        // CheckEntries compares with. In mode 2 a range of "50" is stored as "0050" in Range_Amp
        // and Range_Volt is not touched, so switching modes does not overwrite the other range.
        if (m_nCurrInMode == 1) {
            text("Range_Volt", m_strRange);
            number("OutputV", m_nOutput);
        } else if (m_nCurrInMode == 2) {
            text("Range_Amp", m_strRange);
            number("OutputA", m_nOutput);
        } else if (m_nCurrInMode == 3) {
            number("RangeA_Flex", m_nOutput);
        }
    }
    if (inputMode && sent(8)) {
        number("VoltInMode", m_nVoltInMode);
        if (m_nVoltInMode != 0) {
            text("Primary Int", m_strPrimaryInt);
            text("Primary Frac", m_strPrimaryFrac);
            text("Secondary", m_strSecondary);
            number("MultPrim", m_nMultPrim);
        }
    }
    // Kept only while the instrument measures through clamps (wiring mode
    // 9), as its setup read stores it.
    if (ClampFullScaleApplies() && inst.m_nWiringMode == 9 && sent(73))
        text("Clamp FS", m_strClampFs);
    if (inst.HasSyncMode() && sent(71)) {
        text("SyncLeft", m_strSyncLeft);
        text("SyncRight", m_strSyncRight);
        number("SyncMode", m_nSyncMode);
    }
    if (inst.IsHvl7100()) {
        if (sent(93))
            number("Monodirectional", m_bMonodirectional);
        if (sent(94))
            number("Nr. counters", m_nCounters);
        // The HVL 7100 keeps its integration time in a member of its own but stores it under the
        // common key.
        if (sent(9))
            text("Integration Time", m_strIntegrationTimeHvl);
    }
    // The same two conditions under which SendAllQueue sends the clock; otherwise the members only
    // hold the time read with the setup, which is not worth storing again.
    if (inst.HasMemory() && m_bClockEdited) {
        text("Day", m_strClockDay);
        text("Month", m_strClockMonth);
        text("Year", m_strClockYear);
        text("Hour", m_strClockHour);
        text("Minutes", m_strClockMinutes);
        text("Seconds", m_strClockSeconds);
        number("Week Day", m_nWeekDay);
    }
    if (inst.IsHvl2400()) {
        if (sent(7))
            for (int i = 0; i < 12; ++i)
                text(FormatC("K-I%d", i + 1), m_astrKI[i]);
        if (sent(8))
            text("K-U", m_strKU);
    }
    if (inst.HasWinOption() && sent(150))
        number("Window", m_nWindow);
    if (frame.m_bModbus && (inst.IsKdx520Fam() || inst.IsKdx526Fam() || inst.IsKdx7300OrKdx7140S()) && sent(1)) {
        // The two keys are written as opposites, 1 and 0 for ASCII or 0 and 1 for RTU, so exactly
        // one of them is set.
        ini.WriteInt("NET SETUP", "AsciiModbus", m_bUseAsciiModbus ? 1 : 0);
        ini.WriteInt("NET SETUP", "RTUModbus", m_bUseAsciiModbus ? 0 : 1);
    }
    if (inst.IsKdx8400()) {
        if (sent(85))
            number("Language", m_nLanguage);
        if (sent(9))
            text("Integration Time", m_strIntegrationTime);
    }
    if ((inst.IsKdx507() || inst.IsKdx526Fam()) && sent(85))
        number("Language", m_nLanguage);
    if (inst.IsKdx9300() && ReleaseAtLeast(2.00f) && sent(231)) {
        const int position = GetComboSelection(1295);
        if (position >= 0) {
            ini.WriteString("VELMORO", "FS_Leackage", LeakageText(position));
            NoteInstrumentKey("VELMORO", "FS_Leackage");
        }
    }
    // The flag is not cleared here; the next CheckEntries does that.
    if (m_bEn50160Outdated && !inst.m_strSerialNumber.IsEmpty()) {
        ini.WriteInt(inst.m_strSerialNumber, "EN50160MINMAXAVG", 0);
        ini.WriteInt(inst.m_strSerialNumber, "EN50160VDROP", 0);
    }
    // Every path through the function reaches this commit; an early return added above would
    // bypass it.
    ini.Commit();
}

BOOL CProgrInstrModel::PrepareSendAll()
{
    CMainFrameState& frame = Frame();
    // Has to come before the checks: they and the steps after them pad and reformat members, and
    // this step judges which fields still show what the form showed.
    NoteLeftOutWrites();
    CheckEntries();
    if (!frame.m_bUserConfirmed)
        return FALSE;
    // The test order matters: only the small family has its ratios reformatted, and the question
    // appears only when one of them differs.
    if (I().IsSmallFam() && RatiosChanged() && !ConfirmRatioChange())
        return FALSE;
    frame.PrepareCommandQueue();
    BuildSetupCommands();
    // Looks at the finished command texts, so it must follow the build and precede the filter
    // below, which drops what it finds.
    NoteEmptyWrites();
    std::vector<int> queue;
    for (int command : SendAllQueue())
        if (!IsWriteLeftOut(command))
            queue.push_back(command);
    // Nothing has been noted or stored up to here, so a job that does not fit leaves the settings
    // and the register notes unchanged.
    if (!frame.SetQueuedCommands(queue))
        return FALSE;
    NoteSentRegisters(queue);
    // The KT commands have no descriptions of their own.
    for (int i = 0; i < COMMAND_QUEUE_SIZE; ++i) {
        // Captions are matched slot by slot after the queue is filled, because the place of 101
        // and 102 varies with the model and the writes left out. They borrow the descriptions of 7
        // and 8, the commands they stand in for.
        if (g_anCommandQueue[i] == 101)
            frame.m_astrQueueCaption[i] = frame.m_astrCommandDescr[7];
        else if (g_anCommandQueue[i] == 102)
            frame.m_astrQueueCaption[i] = frame.m_astrCommandDescr[8];
    }
    if (I().IsSmallFam()) {
        // Cleared first, so the list holds just the codes added below and none from an earlier
        // job.
        frame.ClearPendingCodes();
        for (int code : {113, 114, 115, 116, 117, 124, 125})
            frame.AddPendingCode(code);
    }
    SaveSendAllSettings();
    return TRUE;
}
