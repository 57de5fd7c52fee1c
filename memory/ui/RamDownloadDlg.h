#pragma once
// The RAM download dialog (templates 150 and 1559): one of the four RAM
// areas into a text file in the download folder. It shows the memory status
// of the areas on the KDX 9200 and 7110 families, remembers the last data
// type, checks that the file can be written, writes its title line and
// starts the download chain with its progress notice. When the download
// ends it says so and shows where the table is, with a button that opens
// its folder.
#include <functional>

#include <wx/timer.h>

#include "memory/RamDownloadStart.h"
#include "platform/ui/PackDialog.h"

constexpr int IDD_RAM_DOWNLOAD = 150;
constexpr int IDD_RAM_DOWNLOAD_STATUS = 1559;
// A hidden radio that holds the group when no area is chosen (a group of
// the toolkit always has one radio on).
constexpr int IDC_RAM_NO_AREA = 1051;
constexpr int IDC_RAM_ENERGY = 1052;
constexpr int IDC_RAM_HARMONICS = 1053;
constexpr int IDC_RAM_MINMAX = 1054;
constexpr int IDC_RAM_SAMPLES = 1055;
constexpr int IDC_RAM_FILE_NAME = 1057;
constexpr int IDC_RAM_FOLDER = 1058;
// The end of a download: what happened, the table's full path and a button
// that opens its folder (hidden until a download of this dialog ends).
constexpr int IDC_RAM_RESULT = 1059;
constexpr int IDC_RAM_OPEN_FOLDER = 1060;
constexpr int IDC_RAM_TABLE_PATH = 1061;
constexpr int IDC_RAM_BROWSE = 1143;
constexpr int IDC_RAM_HIDDEN = 1232;
constexpr int IDC_RAM_STATE_FIRST = 1437;
constexpr int IDC_RAM_LEVEL_FIRST = 1441;

class CRamDownloadDlg : public CPackDialog {
public:
    CRamDownloadDlg();
    ~CRamDownloadDlg() override;
    bool Create(int templateId, wxWindow* parent)
    {
        m_nTemplateId = templateId;
        return CreateFromTemplate(templateId, parent);
    }
    int GetTemplateId() const { return m_nTemplateId; }
    // Closes the dialog as Cancel does.
    void CancelOperation() { OnCancel(); }

    int GetSelectedDataType();
    void SelectFileNameForType(int type);
    BOOL CanOpenDownloadFile(const CString& name);
    void ShowMemoryStatus();

    // The save and folder choices; tests replace them. TRUE with the chosen
    // path, FALSE when the user cancels.
    static std::function<BOOL(wxWindow* parent, const CString& initialName, int filterIndex, CString* path)>
        s_chooseFile;
    static std::function<BOOL(wxWindow* parent, CString* folder)> s_chooseFolder;
    // Shows a folder in the desktop's file manager; FALSE when it cannot.
    static std::function<BOOL(const CString& folder)> s_openFolder;

    // Download enabled while no transfer runs and an area is chosen; the
    // end of this dialog's download shown. Run five times a second.
    void UpdateState();
    // The full path of the table of the last download started here (empty
    // before one).
    const CString& GetTablePath() const { return m_strTablePath; }

    CString m_strDefaultEnergyName;
    CString m_strDefaultMinMaxName;
    CString m_strDefaultHarmonicsName;
    CString m_strDefaultSamplesName;
    CString m_strSection;
    CString m_strFileName;
    CString m_strFolderText;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void PostNcDestroy() override;

private:
    int m_nTemplateId = 0;
    CString m_strTablePath;
    BOOL m_bDownloadRunning = FALSE;
    // The download started here: its area, its table and the table's sizes.
    RamDownloadStart m_start;
    CString m_strResultText;
    wxTimer m_stateTimer;
    void OnRadio(wxCommandEvent& event);
    void OnBrowseFolder(wxCommandEvent& event);
    void OnOpenFolder(wxCommandEvent& event);
    void ShowResult(bool shown);
    void KeepResultRoom();
    void FinishDownload();
    void RefuseAreaNotInUse(int position, const CString& status);
    void ReadControls();
    void WriteControls();
    int FolderTextLength() const;
};
