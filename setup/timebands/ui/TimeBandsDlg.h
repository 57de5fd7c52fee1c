#pragma once
// The tariff time-band editor (template 1549): ten period buttons, the
// holidays, template load/save and the send of all of it as one job.
#include "platform/CString.h"
#include "platform/Types.h"
#include "platform/ui/PackDialog.h"

constexpr int IDD_TIME_BANDS = 1549;
constexpr int IDC_TB_PERIOD_FIRST = 1111; // period n: 1110 + n
constexpr int IDC_TB_HOLIDAYS = 1513;
constexpr int IDC_TB_LOAD_TEMPLATE = 1510;
constexpr int IDC_TB_SAVE_TEMPLATE = 1511;
constexpr int IDC_TB_SEND = 1512;

class CTimeBandsDlg : public CPackDialog {
public:
    CTimeBandsDlg() = default;
    bool Create(wxWindow* parent) { return CreateFromTemplate(IDD_TIME_BANDS, parent); }

    void OpenPeriodDialog(int nPeriod);
    void OnHolidays();
    void OnLoadTemplate();
    void OnSaveTemplate();
    // Queues the send; on a stored value out of range tells the user and
    // sends nothing (the dialog stays open).
    void OnSend();

    // The copies behind load and save, for a chosen template name.
    static void LoadTemplate(const CString& name, const CString& templateFile);
    static void SaveTemplate(const CString& name, const CString& templateFile);

protected:
    bool OnInitDialog() override;
    void OnCancel() override { EnableParentAndDestroy(this); }
    void OnOK() override {}
};
