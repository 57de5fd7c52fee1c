// Which command the link polls next. g_nNextCommand is the whole state of
// the cycle: each choice reads the command just polled and picks its
// successor in the connected family's cycle, so anything else that sets it
// also moves (or restarts) the cycle.
#include <initializer_list>

#include "state/MainFrameState.h"
#include "state/EngineCommand.h"
#include "instrument/Identity.h"
#include "state/Instrument.h"
#include "instrument/Release.h"
#include "link/LinkGlobals.h"

namespace {

// Member after prev; the first member after the last one or after any value
// outside the rotation.
int Rotate(int prev, std::initializer_list<int> members)
{
    // With members 1, 2, 3, 4 a previous 2 gives 3, a previous 4 gives 1, and a previous 9 also
    // gives 1. The list must not be empty, as its first member is read in any case.
    const int* first = members.begin();
    for (const int* p = first; p != members.end(); ++p) {
        if (*p == prev)
            return (p + 1 != members.end()) ? *(p + 1) : *first;
    }
    return *first;
}

// Live readings, then the one or two extra reading pages.
int NextOnPageCycle(int prev, BOOL bRelease200)
{
    // From release 2.00 the cycle is CMD_R3D, CMD_R3D_03, CMD_R3D_02 and back. Below it CMD_R3D_03
    // is left out. Any other previous command leads back to CMD_R3D.
    if (prev == CMD_R3D)
        return bRelease200 ? CMD_R3D_03 : CMD_R3D_02;
    if (prev == CMD_R3D_03)
        return CMD_R3D_02;
    return CMD_R3D;
}

BOOL Release200(CInstrument* pInstr) { return IsReleaseAtLeast(2.0f, pInstr->m_strRelease); }

// The page cycle needs release 2.00 or the D release letter.
BOOL Kdx9300CyclesPages(CInstrument* pInstr)
{
    // The family test is part of the answer: an instrument that is not a KDX 9300 gets false
    // whatever its release.
    return pInstr->IsKdx9300() && (Release200(pInstr) || pInstr->HasReleaseLetterDOnKdx7300Kdx7140SOrKdx9300());
}

BOOL Kdx7300CyclesPages(CInstrument* pInstr)
{
    return pInstr->IsKdx7300OrKdx7140S() &&
           (Release200(pInstr) || pInstr->HasReleaseLetterDOnKdx7300Kdx7140SOrKdx9300());
}

// KDX 520 / KDX 526 families on a native link.
int NextKdx52xNative(CMainFrameState* pFrame, CInstrument* pInstr, int prev)
{
    // The usual cycles, each returning to CMD_R3D: the KDX 520 family from 2.10 goes CMD_R3D,
    // CMD_R3D_03, CMD_R64_0, x; from 2.00 CMD_R3D, CMD_R64, x; older ones CMD_R3D, CMD_R61_111.
    // The KDX 526 family from 2.00 goes CMD_R3D, CMD_R3D_03, CMD_R3D_02, CMD_R64_0, x; older ones
    // CMD_R3D, CMD_R64, x.
    const BOOL b520 = pInstr->IsKdx520Fam();
    const BOOL bRel200 = Release200(pInstr);
    const BOOL bRel210 = IsReleaseAtLeast(2.1f, pInstr->m_strRelease);
    const CString& model = pInstr->m_strModel;
    // The closing command of the cycle. Neither value has a case of its own below, so both reach
    // the default and start over at CMD_R3D.
    const int x = ((model == "KDX 526" && bRel210) || (model == "KDX 7140" && bRel200)) ? CMD_R3D_04 : CMD_R61_111;

    switch (prev) {
    case CMD_R3D:
        if (b520) {
            // CMD_R3F is an extra step, polled only if there are modules of type 1. Its own case
            // below repeats the choice made here, so the rest of the cycle is the same with and
            // without it; change both together.
            if (pInstr->CountIoModulesOfType1() > 0)
                return CMD_R3F;
            return bRel210 ? CMD_R3D_03 : (bRel200 ? CMD_R64 : CMD_R61_111);
        }
        if (!bRel200)
            return CMD_R64;
        if (pInstr->m_bTou5 && pFrame->m_nScheduleFlag == 1) {
            // An empty schedule has nothing to send: end the walk and go on
            // with the ordinary cycle.
            if (pFrame->m_astrScheduleB.empty()) {
                pFrame->m_nScheduleFlag = 0;
                return CMD_R3D_03;
            }
            pFrame->m_nScheduleLine = 0;
            pFrame->m_astrCommandText[CMD_SCHEDULE_LINE] = pFrame->m_astrScheduleB[0];
            return CMD_SCHEDULE_LINE;
        }
        return CMD_R3D_03;
    case CMD_R3F:
        if (b520)
            return bRel210 ? CMD_R3D_03 : (bRel200 ? CMD_R64 : CMD_R61_111);
        return prev;
    case CMD_R64:
        return x;
    case CMD_R3D_02:
        return CMD_R64_0;
    case CMD_R64_0:
        if (b520 && bRel200 && !bRel210)
            return CMD_R64;
        return x;
    case CMD_R3D_03:
        return b520 ? CMD_R64_0 : CMD_R3D_02;
    default: // the schedule line (300) and everything else
        return CMD_R3D;
    }
}

} // namespace

void CMainFrameState::ChoosePollCommand()
{
    CInstrument* pInstr = g_pInstrument;
    if (!pInstr)
        return;
    // The tests below run from top to bottom and the first match returns, so moving a family
    // changes the choice for an instrument that passes more than one test.
    const int prev = g_nNextCommand;

    // Not identified yet.
    if (pInstr->m_strModel.IsEmpty()) {
        g_nNextCommand = CMD_R63_55;
        return;
    }
    if (pInstr->IsKdx500Fam()) {
        g_nNextCommand = (pInstr->IsKdx500Rel300() || pInstr->IsKdx530Rel300()) ? CMD_R3D_100 : CMD_R3E;
        return;
    }
    if (pInstr->IsHvl7100()) {
        g_nNextCommand = CMD_R3D_90;
        return;
    }
    // Kdx9300CyclesPages asks for IsKdx9300 itself, so an instrument that passes only the first of
    // these tests is polled with CMD_R3D alone.
    if (pInstr->IsKdx9201OrKdx9200Rel500() || pInstr->IsKdx9300()) {
        g_nNextCommand = Kdx9300CyclesPages(pInstr) ? NextOnPageCycle(prev, Release200(pInstr)) : CMD_R3D;
        return;
    }
    // An older KDX 9200 after the release read; otherwise it falls through.
    if (pInstr->IsKdx9200() && prev == CMD_R78) {
        g_nNextCommand = CMD_R40;
        return;
    }
    if (pInstr->IsKdx7110() || pInstr->IsKdx7300OrKdx7140S()) {
        // Only the KDX 7300 / KDX 7140S pair has a Modbus rotation here. It is tested before the
        // page cycle, which would otherwise take over on newer releases.
        if (m_bModbus && pInstr->IsKdx7300OrKdx7140S())
            g_nNextCommand = Rotate(prev, {CMD_R3D_1, CMD_R3D_2, CMD_R3D_3, CMD_R3D});
        else if (Kdx7300CyclesPages(pInstr))
            g_nNextCommand = NextOnPageCycle(prev, Release200(pInstr));
        else
            g_nNextCommand = CMD_R3D;
        return;
    }
    if (pInstr->IsKdx8400()) {
        g_nNextCommand = CMD_R3D;
        return;
    }
    // Tested in this order; IsKdx507/IsKdx505 rename the model when true.
    if (pInstr->IsSerialIXOrIAOrKdx472() || pInstr->IsRzv430() || pInstr->IsRzv6030() || pInstr->IsKdx507() ||
        pInstr->IsKdx505()) {
        // Over Modbus the readings are spread over several commands taken in turn; on a native
        // link the one command repeats.
        g_nNextCommand = m_bModbus ? Rotate(prev, {CMD_R3D_1, CMD_R3D_2, CMD_R3D_3, CMD_R3D_4, CMD_R3D}) : CMD_R3D;
        return;
    }
    if (pInstr->IsSerialIZ()) {
        g_nNextCommand = m_bModbus ? Rotate(prev, {CMD_R3D_1, CMD_R3D_2, CMD_R3D}) : CMD_R3D;
        return;
    }
    if (pInstr->IsKdx520Fam() || pInstr->IsKdx526Fam()) {
        if (m_bModbus) {
            switch (prev) {
            case CMD_R3D:
                // A KDX 526 family instrument from release 2.00 goes round CMD_R3D, CMD_R3D_1,
                // CMD_R3D_2, CMD_R3D_3. The others have CMD_R61_111 after CMD_R3D; it has no case
                // here, so the default takes them on to CMD_R3D_1.
                g_nNextCommand = (pInstr->IsKdx526Fam() && Release200(pInstr)) ? CMD_R3D_1 : CMD_R61_111;
                break;
            case CMD_R3D_1:
                g_nNextCommand = CMD_R3D_2;
                break;
            case CMD_R3D_2:
                g_nNextCommand = CMD_R3D_3;
                break;
            case CMD_R3D_3:
                g_nNextCommand = CMD_R3D;
                break;
            default:
                g_nNextCommand = CMD_R3D_1;
                break;
            }
        } else {
            g_nNextCommand = NextKdx52xNative(this, pInstr, prev);
        }
        return;
    }
    if (pInstr->IsKdx50() || pInstr->IsHvl500()) {
        // The only difference between the two rotations is CMD_R31, placed before the closing
        // CMD_R61_111.
        if (pInstr->IsKdx50OrHvl500Rel114WithB())
            g_nNextCommand = Rotate(prev, {CMD_R00, CMD_R06, CMD_R18, CMD_R28, CMD_R30, CMD_R31, CMD_R61_111});
        else
            g_nNextCommand = Rotate(prev, {CMD_R00, CMD_R06, CMD_R18, CMD_R28, CMD_R30, CMD_R61_111});
        return;
    }
    if (pInstr->IsKdx58X() || pInstr->IsKdx40() || pInstr->IsHvl400()) {
        g_nNextCommand = Rotate(prev, {CMD_R00, CMD_R06, CMD_R18, CMD_R28, CMD_R30, CMD_R61_111});
        return;
    }
    // No family.
    g_nNextCommand = (m_bModbus && pInstr->m_strSerialNumber.IsEmpty()) ? CMD_R63_55 : CMD_R40;
}

void CMainFrameState::ChooseFirstPollCommand(const CString& serial)
{
    CInstrument* pInstr = g_pInstrument;
    if (!pInstr)
        return;
    // Stored before the length is checked: a serial of the wrong length is still kept, but the
    // next command then stays as it was.
    pInstr->m_strSerialNumber = serial;
    // The caller stores the model name afterwards; here it only decides.
    const CString model = ModelNameFromIdCode(serial);
    // The exact length also makes the reads of characters 0 and 3 below valid.
    if (serial.GetLength() != 9)
        return;

    const int prev = g_nNextCommand;
    const char letter0 = serial[0];
    const char letter3 = serial[3];
    auto modelIs = [&model](std::initializer_list<const char*> names) {
        for (const char* name : names)
            if (model == name)
                return true;
        return false;
    };

    // The first matching branch wins. Some branches accept a model name or a letter pattern: a
    // serial with 'Z' first and 'H' at index 3 takes the KDX 7110 branch even if its name is in no
    // list, provided no earlier branch matched.
    if (modelIs({"KDX 500", "KDX 530", "RZV 514"})) {
        g_nNextCommand = CMD_R3E;
    } else if (modelIs({"KDX 58X", "KDX 50", "HVL 500"})) {
        g_nNextCommand = CMD_R00;
    } else if (modelIs({"HVL 7100"})) {
        g_nNextCommand = CMD_R3D_90;
    } else if (modelIs({"KDX 9201"}) || (letter0 == 'W' && letter3 == 'H')) {
        // The page test asks the instrument record, not the local model name. If it fails, polling
        // begins with the plain live readings.
        g_nNextCommand = Kdx9300CyclesPages(pInstr) ? NextOnPageCycle(prev, Release200(pInstr)) : CMD_R3D;
    } else if (modelIs({"KDX 7110"}) || (letter0 == 'Z' && (letter3 == 'H' || letter3 == 'J'))) {
        g_nNextCommand = Kdx7300CyclesPages(pInstr) ? NextOnPageCycle(prev, Release200(pInstr)) : CMD_R3D;
    } else if (letter0 == 'G' || pInstr->IsRzv430() ||
               (letter0 == 'I' && (letter3 == 'Y' || letter3 == 'X' || letter3 == 'W' || letter3 == 'Z')) ||
               modelIs({"KDX 8400", "KDX 520", "KDX 7160", "KDX 526", "KDX 7140", "RZV 6040", "KDX 481"})) {
        g_nNextCommand = CMD_R3D;
    } else if (modelIs({"KDX 40", "HVL 400"})) {
        g_nNextCommand = CMD_R00;
    } else if (model == "KDX 9200" && IsReleaseAtLeast(5.0f, pInstr->m_strRelease)) {
        // A KDX 9200 below release 5.00 does not match here and ends in the last branch with
        // CMD_R40.
        g_nNextCommand = CMD_R3D;
    } else {
        g_nNextCommand = CMD_R40;
    }
}

void CMainFrameState::PollClockForProgrammingDialog()
{
    if (!g_pInstrument || !m_pProgrInstrDlg)
        return;
    // Replaces whatever was chosen before, so it has effect only when called after
    // ChoosePollCommand. CMD_R71_89 is in none of the rotations, so the next choice starts a
    // rotating family's cycle from its beginning. An edited clock in the dialog holds the poll
    // back.
    if (g_pInstrument->HasMemory() && !IsProgrammingClockEdited())
        g_nNextCommand = CMD_R71_89;
}

void CMainFrameState::PollDataTypeForDownload()
{
    if (!g_pInstrument)
        return;
    // Either an open download dialog or a pending automatic request is enough, but not with memory
    // letter D. This also overwrites the chosen command: if the clock poll applies too, the later
    // of the two calls wins.
    if (!g_pInstrument->HasMemoryLetterD() && (m_pRamDownloadDlg || g_pInstrument->m_bAutoDownloadRequest))
        g_nNextCommand = CMD_R94;
}
