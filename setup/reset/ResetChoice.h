#pragma once
// What the instrument reset dialog sends: which of its check boxes the
// connected model has and enables, and the ordered write commands of the
// ticked resets. No window here; the dialog (setup/reset/ui) and the tests
// use it.
#include <vector>

#include "platform/CString.h"
#include "platform/Types.h"

class CInstrument;

// Check boxes of the reset templates (154, 300, 801, 30724).
enum ResetBox {
    IDC_RESET_INIT_EN = 1045,
    IDC_RESET_MIN = 1046,
    IDC_RESET_INPUT = 1047,
    IDC_RESET_TBANDS = 1048, // also "Reset Hour" on the letter family
    IDC_RESET_DELETE_ALL = 1049,
    IDC_RESET_DMD = 1050,
    IDC_RESET_DMD_PEAK = 1051,
    IDC_RESET_AREA_3 = 1052,
    IDC_RESET_PAVSAV = 1445,
    IDC_RESET_IAV = 1446,
    IDC_RESET_EN50160 = 1443,
};

// The ticks, one per reset (members of the dialog).
struct ResetTicks {
    int nInitEn = 0;
    int nResetMin = 0;
    int nResetTBands = 0;
    int nResetInput = 0;
    int nResetPavSav = 0;
    int nResetHour = 0;
    int nResetIav = 0;
    int nDeleteAll = 0;
    int nResetEn50160 = 0;
    int nResetDmd = 0;
    int nResetDmdPeak = 0;
    // The four area boxes of the KDX 526 family from release 2.00, read
    // straight from the boxes.
    int nArea[4] = {0, 0, 0, 0}; // 1049, 1050, 1051, 1052
};

// Which members a model keeps (reads, binds and stores).
struct ResetBindings {
    bool initEn, resetMin, resetTBands, resetHour, resetInput, deleteAll, en50160, dmd, pavSavIav, areas;
};
ResetBindings GetResetBindings(CInstrument& inst);

struct ResetStep {
    int nCommand = 0;
    CString strText;    // full command text
    CString strCaption; // progress caption of the step
};

// The steps of the ticked resets in the order the instrument expects.
// descr gives the command descriptions (captions of the fixed commands).
// A reset whose code is not configured refuses the whole job: the result is
// empty and *missing names it (its caption).
std::vector<ResetStep> BuildResetSteps(CInstrument& inst, const ResetTicks& ticks, const CString* descr,
                                       CString* missing);
