#pragma once
// The "RAM SETUP" dialog: which of the instrument's four RAM areas are in
// use, how the memory divides between them and how long each lasts, and
// what each records; its send writes the setup as one queued job. With it
// the RAM clear dialog (template 153).
#include "memory/RamPartition.h"
#include "memory/RamSetup.h"
#include "platform/ui/PackDialog.h"

constexpr int IDD_RAM_SETUP = 275;
constexpr int IDD_RAM_SETUP_FAMILY = 1558;
constexpr int IDD_RAM_SETUP_OTHER = 1556;
constexpr int IDD_RAM_CLEAR = 153;

constexpr int IDC_AREA_ENERGIES = 1052;
constexpr int IDC_AREA_HARMONICS = 1053;
constexpr int IDC_AREA_MINMAX = 1054;
constexpr int IDC_AREA_SAMPLES = 1055;
constexpr int IDC_MINMAX_TIME = 1110;
constexpr int IDC_SAMPLE_TIME = 1111;
constexpr int IDC_INTEGRATION_TIME = 1200;
constexpr int IDC_HARM_SAVE_TIME = 1201;
constexpr int IDC_START_NOW = 1384;
constexpr int IDC_STOP_NOW = 1385;
constexpr int IDC_SAMPLE_VARS = 1272;
constexpr int IDC_MINMAX_VARS = 1000;
constexpr int IDC_RAM_CLEAR = 1145;
constexpr int IDC_SEND_RAM_SETUP = 1273;

class CRamSetupDlg : public CPackDialog {
public:
    CRamSetupDlg() = default;
    bool Create(int templateId, wxWindow* parent) { return CreateFromTemplate(templateId, parent); }

    // Durations of the four areas from the partition and the current values.
    void UpdateDurations();
    // TRUE: controls into members; FALSE: members into controls.
    void UpdateData(bool save);
    // Stores the keys and queues the writes of the changed groups.
    void SendRamSetup();
    void StoreFullTimes();

    // The area checks as the user clicks them.
    void OnAreaClicked(int area);

    const CString m_strSection = RAM_SETUP_SECTION;
    RamSetupValues m_values;
    CRamPartition m_partition;
    CString m_strAreaK[RAM_AREA_COUNT];
    CString m_strDuration[RAM_AREA_COUNT];
    CString m_strMemorySize;
    CString m_strTotalK;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    void InitPartition();
    void UpdatePartitionTexts();
    void EnableMinMaxControls();
    void EnableSampleControls();
    void EnableSamplingTimeControls();
    void DisableMinMaxChecksByWiring();
    void UncheckAndDisable(int id);
    void EnableSamplingFields(bool enable);
    void FillTimeList(int id, int labelId, CString& value);
    void OnSamplingField(int id);
    void OnNow(bool start);
    void OnSampleVariables();
    void OnMinMaxVariables();
    void OnRamClear();
    void BindHandlers();

    bool m_bLoading = false;
};

// Clears the min/max memory or resets the RAM (template 153).
class CRamClearDlg : public CPackDialog {
public:
    CRamClearDlg();
    bool Create(wxWindow* parent) { return CreateFromTemplate(IDD_RAM_CLEAR, parent); }

    const CString m_strSection = RAM_SETUP_SECTION;
    BOOL m_bRamReset = FALSE;
    BOOL m_bDeleteMinMax = FALSE;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
};

