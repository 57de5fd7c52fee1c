// The data exchange of the programming dialog as a table: each line names
// its condition, control, kind and member, so the window binds whatever
// applies and tests can list what a model exchanges.
#include "setup/ProgrInstrModel.h"
#include "state/Instrument.h"
#include "state/MainFrameState.h"

namespace {

using Model = CProgrInstrModel;

struct Row {
    int line;
    BOOL (*applies)(Model&);
    int controlId;
    PROGR_EXCHANGE_KIND kind;
    const char* member;
    CString* (*text)(Model&);
    int* (*number)(Model&);
    BOOL skippable; // a combo, or one of the KDX 8400 ratio edits
};

// This and Modbus read the globals when a condition runs, not when the table is initialised, so
// the table can exist before an instrument does.
CInstrument& I() { return *g_pInstrument; }
BOOL Modbus() { return GetMainFrame()->m_bModbus; }

// Supplies three neighbouring initialisers of Row at once: name, text getter and null number
// getter. The order must follow the fields of Row. The name is made from the member itself, so
// renaming the member renames the reported text too.
#define TXT(m) #m, [](Model& d) -> CString* { return &d.m; }, nullptr
// The getter returns int*, so this fits members of type int or BOOL, where BOOL is an alias of
// int; a member of another type does not compile.
#define NUM(m) #m, nullptr, [](Model& d) -> int* { return &d.m; }
#define KI(i) "m_astrKI[" #i "]", [](Model& d) -> CString* { return &d.m_astrKI[i]; }, nullptr
// Wraps the condition in a function that is evaluated anew on each call, so edits to the model's
// flags take effect. The cast keeps conditions that ignore the model free of an unused-parameter
// warning.
#define WHEN(expr) [](Model & d) -> BOOL { (void)d; return (expr) ? TRUE : FALSE; }

BOOL Line8() { return !I().IsHvl2400() && !I().HasKtUnitOption() && !IsInputModeModel() && !I().IsKdx8400(); }
// Line15 and Line16 together cover the families of IsInputModeModel and bind the same five
// controls to the same members. A family added to that function needs a place in one of them.
BOOL Line15() { return I().IsKdx9201OrKdx9200Rel500() || I().IsKdx9300(); }
BOOL Line16() { return I().IsKdx7110() || I().IsKdx7300OrKdx7140S(); }

// Control ids repeat with different members: 1445 is m_strVtRatio on KDX 8400 but m_strKtvUnit
// with the KT unit option. A new row's condition must therefore not overlap with a row that gives
// the same control another member. The clock rows appear once m_bClockEdited is set and not on
// date-order models, whose clock ReadClockFields takes from the controls directly.
const Row kRows[] = {
    {2, WHEN(IsTwoPortModel()), 1401, EXCHANGE_CHECK, NUM(m_bCom1Selected), FALSE},
    {2, WHEN(IsTwoPortModel()), 1402, EXCHANGE_CHECK, NUM(m_bCom2Selected), FALSE},
    {2, WHEN(IsTwoPortModel() && Modbus()), 1403, EXCHANGE_CHECK, NUM(m_bUseAsciiModbus), FALSE},
    {3, WHEN(!IsDateOrderModel() && d.m_bClockEdited), 1031, EXCHANGE_EDIT, TXT(m_strClockYear), FALSE},
    {3, WHEN(!IsDateOrderModel() && d.m_bClockEdited), 1030, EXCHANGE_EDIT, TXT(m_strClockMonth), FALSE},
    {3, WHEN(!IsDateOrderModel() && d.m_bClockEdited), 1029, EXCHANGE_EDIT, TXT(m_strClockDay), FALSE},
    {3, WHEN(!IsDateOrderModel() && d.m_bClockEdited), 1032, EXCHANGE_EDIT, TXT(m_strClockHour), FALSE},
    {3, WHEN(!IsDateOrderModel() && d.m_bClockEdited), 1033, EXCHANGE_EDIT, TXT(m_strClockMinutes), FALSE},
    {3, WHEN(!IsDateOrderModel() && d.m_bClockEdited), 1034, EXCHANGE_EDIT, TXT(m_strClockSeconds), FALSE},
    {4, WHEN(I().IsNotSerialGY()), 41, EXCHANGE_RADIO, NUM(m_nParitySel), FALSE},
    {4, WHEN(I().IsNotSerialGY()), 12, EXCHANGE_RADIO, NUM(m_nBaudSel), FALSE},
    {5, WHEN(true), 1028, EXCHANGE_EDIT, TXT(m_strLogic), FALSE},
    {6, WHEN(I().IsNotSmallKdx8400Kdx52xOrLetterFam()), 1024, EXCHANGE_RADIO, NUM(m_nPowerDigits), FALSE},
    {6, WHEN(I().IsNotSmallKdx8400Kdx52xOrLetterFam()), 1088, EXCHANGE_COMBO_INDEX, NUM(m_nWeekDay), TRUE},
    {7, WHEN(I().IsNotKdx500SmallHvlKdx520OrLetterFam()), 1038, EXCHANGE_EDIT, TXT(m_strLightOnTime), FALSE},
    {8, WHEN(Line8() && d.m_bCtRatioDecimals), 1449, EXCHANGE_EDIT, TXT(m_strCtRatio), FALSE},
    {8, WHEN(Line8() && !d.m_bCtRatioDecimals), 1035, EXCHANGE_EDIT, TXT(m_strCtRatio), FALSE},
    {8, WHEN(Line8() && d.m_bVtRatioDecimals), 1056, EXCHANGE_EDIT, TXT(m_strVtRatio), FALSE},
    {8, WHEN(Line8() && !d.m_bVtRatioDecimals), 1036, EXCHANGE_EDIT, TXT(m_strVtRatio), FALSE},
    {9, WHEN(I().IsRzv430()), 1449, EXCHANGE_EDIT, TXT(m_strCtRatio), FALSE},
    {10, WHEN(I().HasNewCurrentFullScale()), 1109, EXCHANGE_COMBO_TEXT, TXT(m_strCurrentFullScale), TRUE},
    {11, WHEN(I().IsKdx9200Rel301()), 1501, EXCHANGE_EDIT, TXT(m_strClampsRatio), FALSE},
    {11, WHEN(I().IsKdx9200Rel301()), 1503, EXCHANGE_CHECK, NUM(m_bClampsCheck), FALSE},
    {12, WHEN(I().HasSyncMode()), 1505, EXCHANGE_EDIT, TXT(m_strSyncLeft), FALSE},
    {12, WHEN(I().HasSyncMode()), 1506, EXCHANGE_EDIT, TXT(m_strSyncRight), FALSE},
    {12, WHEN(I().HasSyncMode()), 1507, EXCHANGE_COMBO_INDEX, NUM(m_nSyncMode), TRUE},
    {13, WHEN(I().HasRamOptionMemoryOnly()), 1039, EXCHANGE_EDIT, TXT(m_strSolarHour), FALSE},
    {14, WHEN(I().IsKdx9200Rel301SmallKdx8400Kdx7110Kdx9200Kdx52xOrLetterFam()), 1203, EXCHANGE_COMBO_INDEX,
     NUM(m_nWiringModeIndex), TRUE},
    {15, WHEN(Line15()), 1202, EXCHANGE_COMBO_INDEX, NUM(m_nEnCounterMode), TRUE},
    {15, WHEN(Line15()), 1204, EXCHANGE_COMBO_INDEX, NUM(m_nClampsMode), TRUE},
    {15, WHEN(Line15()), 1383, EXCHANGE_COMBO_INDEX, NUM(m_nLanguage), TRUE},
    {15, WHEN(Line15()), 1293, EXCHANGE_COMBO_INDEX, NUM(m_nCurrInMode), TRUE},
    {15, WHEN(Line15()), 1294, EXCHANGE_COMBO_INDEX, NUM(m_nVoltInMode), TRUE},
    {16, WHEN(Line16()), 1202, EXCHANGE_COMBO_INDEX, NUM(m_nEnCounterMode), TRUE},
    {16, WHEN(Line16()), 1204, EXCHANGE_COMBO_INDEX, NUM(m_nClampsMode), TRUE},
    {16, WHEN(Line16()), 1383, EXCHANGE_COMBO_INDEX, NUM(m_nLanguage), TRUE},
    {16, WHEN(Line16()), 1293, EXCHANGE_COMBO_INDEX, NUM(m_nCurrInMode), TRUE},
    {16, WHEN(Line16()), 1294, EXCHANGE_COMBO_INDEX, NUM(m_nVoltInMode), TRUE},
    {16, WHEN(I().IsKdx7300OrKdx7140S() && Modbus()), 1403, EXCHANGE_CHECK, NUM(m_bUseAsciiModbus), FALSE},
    {17, WHEN(I().IsKdx8400()), 1383, EXCHANGE_COMBO_INDEX, NUM(m_nLanguage), TRUE},
    {17, WHEN(I().IsKdx8400()), 1444, EXCHANGE_EDIT, TXT(m_strCtRatio), TRUE},
    {17, WHEN(I().IsKdx8400()), 1445, EXCHANGE_EDIT, TXT(m_strVtRatio), TRUE},
    {17, WHEN(I().IsKdx8400()), 1200, EXCHANGE_COMBO_TEXT, TXT(m_strIntegrationTime), TRUE},
    {18, WHEN(I().IsNotSmallHvl7100Kdx8400Kdx7110Kdx9200Kdx52xOrLetterFam()), 1037, EXCHANGE_EDIT,
     TXT(m_strIntegrationTime), FALSE},
    {19, WHEN(I().IsSmallOrLetterFamOrKdx52xNotVariantS()), 1200, EXCHANGE_COMBO_TEXT, TXT(m_strIntegrationTime),
     TRUE},
    {20, WHEN(I().IsHvl2400()), 1052, EXCHANGE_EDIT, KI(0), FALSE},
    {20, WHEN(I().IsHvl2400()), 1053, EXCHANGE_EDIT, KI(1), FALSE},
    {20, WHEN(I().IsHvl2400()), 1054, EXCHANGE_EDIT, KI(2), FALSE},
    {20, WHEN(I().IsHvl2400()), 1049, EXCHANGE_EDIT, KI(3), FALSE},
    {20, WHEN(I().IsHvl2400()), 1050, EXCHANGE_EDIT, KI(4), FALSE},
    {20, WHEN(I().IsHvl2400()), 1051, EXCHANGE_EDIT, KI(5), FALSE},
    {20, WHEN(I().IsHvl2400()), 1046, EXCHANGE_EDIT, KI(6), FALSE},
    {20, WHEN(I().IsHvl2400()), 1047, EXCHANGE_EDIT, KI(7), FALSE},
    {20, WHEN(I().IsHvl2400()), 1048, EXCHANGE_EDIT, KI(8), FALSE},
    {20, WHEN(I().IsHvl2400()), 1040, EXCHANGE_EDIT, KI(9), FALSE},
    {20, WHEN(I().IsHvl2400()), 1041, EXCHANGE_EDIT, KI(10), FALSE},
    {20, WHEN(I().IsHvl2400()), 1045, EXCHANGE_EDIT, KI(11), FALSE},
    {20, WHEN(I().IsHvl2400()), 1055, EXCHANGE_EDIT, TXT(m_strKU), FALSE},
    {21, WHEN(I().IsHvl7100()), 1393, EXCHANGE_CHECK, NUM(m_bMonodirectional), FALSE},
    {21, WHEN(I().IsHvl7100()), 1392, EXCHANGE_COMBO_INDEX, NUM(m_nCounters), TRUE},
    {22, WHEN(I().HasKtUnitOption()), 1443, EXCHANGE_EDIT, TXT(m_strKtaUnit), FALSE},
    {22, WHEN(I().HasKtUnitOption()), 1445, EXCHANGE_EDIT, TXT(m_strKtvUnit), FALSE},
    {22, WHEN(I().HasKtUnitOption()), 1444, EXCHANGE_EDIT, TXT(m_strKtaDecimal), FALSE},
    {22, WHEN(I().HasKtUnitOption()), 1447, EXCHANGE_EDIT, TXT(m_strKtvDecimal), FALSE},
    {23, WHEN(I().HasWinOption()), 1205, EXCHANGE_COMBO_INDEX, NUM(m_nWindow), TRUE},
    {24, WHEN(I().HasMemoryLetterFOrRD() && !I().IsKdx8400()), 1200, EXCHANGE_COMBO_TEXT,
     TXT(m_strIntegrationTimeAlt), TRUE},
    {25, WHEN(I().IsKdx526Fam()), 1383, EXCHANGE_COMBO_INDEX, NUM(m_nLanguage), TRUE},
    {26, WHEN(I().IsKdx507()), 1383, EXCHANGE_COMBO_INDEX, NUM(m_nLanguage), TRUE},
};

} // namespace

// Lists the bindings that apply at this moment, in table order. The items point into the model, so
// they must not outlive it. The conditions depend on flags such as m_bClockEdited and
// m_bCtRatioDecimals, so the list has to be built again after such a flag changes.
std::vector<ProgrExchangeItem> ProgrExchangeItems(CProgrInstrModel& model)
{
    std::vector<ProgrExchangeItem> items;
    // The conditions use the instrument without testing it, so without one the list stays empty.
    if (!g_pInstrument)
        return items;
    for (const Row& row : kRows) {
        // With this flag set, the combos and the KDX 8400 ratio edits drop out, and an exchange
        // through the list leaves their members untouched.
        if (row.skippable && model.m_bSkipCombosInExchange)
            continue;
        if (!row.applies(model))
            continue;
        // One of the two pointers is null, which tells the receiver whether the member is a text
        // or a number.
        items.push_back({row.line, row.controlId, row.kind, row.member, row.text ? row.text(model) : nullptr,
                         row.number ? row.number(model) : nullptr, row.skippable});
    }
    return items;
}
