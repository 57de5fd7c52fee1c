/*
 * Runs the upgrade dialog and its exchange of frames with the instrument. StartDownload loads
 * settings and image, reopens the port and sends the first step. After that the engine's worker
 * thread sets the pace: OnEngineEvent posts a report to the window's thread and sleeps until the
 * report is finished or cancelled. HandleReport has the report judged, and OnReply or
 * OnReplyTimeout then sends on, resends, waits or ends the transfer. m_nStep is the step to send
 * next, m_nSentStep the one awaiting an answer. m_reportMutex guards the handover of reports
 * between the threads.
 */
#include "loaders/tessaly/ui/TessalyDlg.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "loaders/tessaly/FileType.h"
#include "loaders/tessaly/LanguageTexts.h"
#include "loaders/tessaly/LogFile.h"
#include "loaders/tessaly/Transport.h"
#include "loaders/tessaly/ui/Dialogs.h"
#include "loaders/tessaly/ui/ShadedProgressCtrl.h"
#include "platform/Profile.h"

namespace tessaly {

namespace {

constexpr int kMenuButton = 1040;
// OnSysCommand compares ids with their low four bits masked off, so this must be a multiple of 16
// and no language id may fall in 16 to 31.
constexpr int kAboutCommand = 16;
constexpr int kFirstLanguage = 100;
// With kFirstLanguage this reserves the menu ids 100 to 109.
constexpr int kMaxLanguages = 10;

// Opening the file is the real test of the read permission, which stat does not give. When stat or
// fopen fails, errno is left for SelectInitialImage to explain the failure.
bool IsReadableFile(const wxString& path)
{
    struct stat st;
    const wxScopedCharBuffer utf8 = path.utf8_str();
    if (path.empty() || stat(utf8.data(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    FILE* f = std::fopen(utf8.data(), "rb");
    if (!f)
        return false;
    std::fclose(f);
    return true;
}

// The tail must be given in lower case, as only s is folded, and only its ASCII letters:
// "DutchF.LNG" ends with "f.lng".
bool EndsWithNoCase(const std::string& s, const std::string& tail)
{
    if (s.size() < tail.size())
        return false;
    for (size_t i = 0; i < tail.size(); ++i) {
        char c = s[s.size() - tail.size() + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != tail[i])
            return false;
    }
    return true;
}

// Fills the %s of a built-in text in order with the given values.
wxString FillTexts(wxString format, std::initializer_list<wxString> values)
{
    wxString out;
    auto it = values.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's' && it != values.end()) {
            out += *it++;
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

// ISO 8859-1 has a character for each byte value, so bytes received from the instrument convert
// without failing, which UTF-8 would not promise.
wxString Latin1(const std::string& bytes) { return wxString(bytes.c_str(), wxConvISO8859_1, bytes.size()); }

} // namespace

// One engine event on its way from the worker to the window's thread. Shared pointers keep it
// alive while the worker, the posted call or a running wait still holds it. The flags done and
// cancelled are read and written under m_reportMutex.
struct CTessalyDlg::Report {
    bool timedOut = false;
    int pending = 0; // time-out: bytes in that made no whole frame
    bool closed = false; // the device under the port went away
    std::string text;
    // Lets the worker go on; it sleeps in OnEngineEvent until this is set or the dialog closes.
    bool done = false;
    // Tells a HandleReport call that is still queued to leave the report alone.
    bool cancelled = false;
};

// Builds the window from the resource, finds its controls and binds the handlers before
// OnInitDialog runs, since that fills the combo boxes and the progress bar through the pointers
// set here.
CTessalyDlg::CTessalyDlg(const wxString& commandLine)
{
    LoadTessalyResources();
    wxXmlResource::Get()->LoadDialog(this, nullptr, "1000");
    // The resource holds just a placeholder for the bar; the control is made here and put in its
    // place.
    m_pProgress = new CShadedProgressCtrl(this, 3004);
    wxXmlResource::Get()->AttachUnknownControl("3004", m_pProgress, this);
    m_pPortCombo = dynamic_cast<wxComboBox*>(FindWindow(3002));
    m_pBaudCombo = dynamic_cast<wxComboBox*>(FindWindow(3003));
    m_strImagePath = commandLine;
    // Escape acts as a press of button 1003 and so goes through OnExit like the other ways out.
    SetEscapeId(1003);

    Bind(wxEVT_BUTTON, &CTessalyDlg::OnOpen, this, 1001);
    Bind(wxEVT_BUTTON, &CTessalyDlg::OnDownload, this, 1002);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnExit(); }, 1003);
    Bind(wxEVT_BUTTON, &CTessalyDlg::OnAbout, this, 1004);
    Bind(wxEVT_BUTTON, &CTessalyDlg::OnMenuButton, this, kMenuButton);
    // Bound without an id because the number of language items is known only after the folder has
    // been read; OnSysCommand tells the ids apart.
    Bind(wxEVT_MENU, &CTessalyDlg::OnMenu, this);
    Bind(wxEVT_COMBOBOX, &CTessalyDlg::OnPortChange, this, 3002);
    Bind(wxEVT_COMBOBOX, &CTessalyDlg::OnBaudChange, this, 3003);
    Bind(wxEVT_CLOSE_WINDOW, &CTessalyDlg::OnClose, this);
    Bind(wxEVT_ICONIZE, &CTessalyDlg::OnIconize, this);
    m_waitTimer.SetOwner(this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        // The wait's members are emptied before its action runs, so the action finds no wait
        // pending. The report is finished last: the worker stays held until the next frame has
        // been handed over.
        std::shared_ptr<Report> report = std::move(m_pWaitingReport);
        std::function<void()> then = std::move(m_waitThen);
        m_pWaitingReport = nullptr;
        m_waitThen = nullptr;
        // The transfer may have ended while the timer ran; then only the worker is released.
        if (then && m_bRunning && m_pJob)
            then();
        if (report)
            FinishReport(report);
    });

    OnInitDialog();
    // Sized after OnInitDialog because a language file can change the labels.
    Fit();
    Centre();
}

// OnExit has normally done most of this already; repeating it is harmless and covers a dialog that
// is deleted without it. The worker must be freed before the engine goes, or it would still be
// asleep in OnEngineEvent. The menu was only popped up, which leaves its ownership here.
CTessalyDlg::~CTessalyDlg()
{
    {
        std::lock_guard<std::mutex> lock(m_reportMutex);
        m_bClosing = true;
    }
    CancelReports();
    m_waitTimer.Stop();
    m_pEngine.reset();
    delete m_pMenu;
}

// Sets up languages, menu, port and image in an order that matters: the language before the menu
// and messages that use its texts, the baud rate before OpenConnection selects it, and the image
// last, as it may enable Download.
void CTessalyDlg::OnInitDialog()
{
    m_nLanguageCount = 0;
    // Language files "*f.lng" of the program's folder, sorted by name so that
    // the list does not depend on the order the directory keeps.
    const std::string dir = GetProgramDataDir();
    std::vector<std::string> found;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            // The length test asks for at least one character before "f.lng".
            if (name.size() > 5 && EndsWithNoCase(name, "f.lng"))
                found.push_back(name);
        }
        closedir(d);
    }
    std::sort(found.begin(), found.end());
    for (const std::string& name : found) {
        if (m_nLanguageCount >= kMaxLanguages)
            break;
        m_astrLanguageNames.push_back(name);
        // The title is the name without its extension: "Dutch_f.lng" is kept as "Dutch_f". Names
        // and titles share one index, which is also the menu position.
        m_astrLanguageFiles.push_back(name.substr(0, name.rfind('.')));
        ++m_nLanguageCount;
    }
    if (m_nLanguageCount > 0) {
        m_strLanguageDir = dir + "/";
        // The choice is kept as the file's title, so that another language
        // file added later cannot change it; a number is an older setting.
        const std::string stored = GetPrivateProfileString(kSection, "LANGUAGE", "0", kIniFile).str();
        m_nLanguage = -1;
        for (int i = 0; i < m_nLanguageCount; ++i)
            if (m_astrLanguageFiles[static_cast<size_t>(i)] == stored)
                m_nLanguage = i;
        // With no setting stored the default "0" arrives here: no file has that title, it is all
        // digits, and so the first language of the sorted list is taken.
        if (m_nLanguage < 0 && !stored.empty() && stored.find_first_not_of("0123456789") == std::string::npos)
            m_nLanguage = GetPrivateProfileInt(kSection, "LANGUAGE", 0, kIniFile);
        // An older number can lie beyond the files found. Then no language is loaded or checked,
        // and SaveLanguage leaves the setting as it was.
        if (m_nLanguage >= 0 && m_nLanguage < m_nLanguageCount)
            LoadLanguage(m_nLanguage);
    }

    // The dialog menu in place of the system menu.
    m_pMenu = new wxMenu;
    const wxString about = LanguageText(1028, '#');
    if (!about.empty())
        m_pMenu->Append(kAboutCommand, about);
    if (m_nLanguageCount > 0) {
        if (!about.empty())
            m_pMenu->AppendSeparator();
        for (int i = 0; i < m_nLanguageCount; ++i) {
            const std::string& title = m_astrLanguageFiles[static_cast<size_t>(i)];
            // The menu shows the title up to its last underscore, "Dutch" for "Dutch_f". A title
            // without an underscore gives an empty text.
            const size_t underscore = title.rfind('_');
            const std::string text = underscore == std::string::npos ? std::string() : title.substr(0, underscore);
            // GTK shows nothing for an empty item; one blank keeps the item clickable.
            m_pMenu->AppendCheckItem(kFirstLanguage + i, text.empty() ? wxString(" ") : wxString::FromUTF8(text));
        }
        if (m_nLanguage >= 0 && m_nLanguage < m_nLanguageCount)
            m_pMenu->Check(kFirstLanguage + m_nLanguage, true);
    }

    SetIcon(wxArtProvider::GetIcon(wxART_EXECUTABLE_FILE, wxART_FRAME_ICON));
    m_nBaudRate = GetPrivateProfileInt(kSection, "BAUD_RATE", 19200, kIniFile);
    OpenConnection();
    m_nStep = 0;
    // Download starts disabled; SelectInitialImage below enables it when it finds a readable
    // image.
    FindWindow(1002)->Enable(false);
    // These values hold until StartDownload replaces them with the ones from the settings.
    m_nRepeats = 1;
    m_bStep3ResendOnly = true;
    m_nTransferMode = 1;
    m_pProgress->SetText("%d%%", CShadedProgressCtrl::kShowPercent);
    m_pJob = std::make_unique<CUpgradeJob>();
    SelectInitialImage();
    RegisterImageFileType();
    // Kept because the title shows the percentage while the window is minimised; ShowProgress and
    // StopTransfer put this text back.
    m_strCaption = GetTitle();
}

// Creates the connection settings and the engine and tries the port once. A failure is only
// reported, since StartDownload opens the port again in any case.
void CTessalyDlg::OpenConnection()
{
    m_pConnection = std::make_unique<SerialConnectionParams>();
    m_pEngine = std::make_unique<CTransferEngine>();
    m_pConnection->m_nBaudRate = 38400;
    // Needs m_pConnection, because it writes the chosen port name there; so it must come before
    // Open.
    const wxString unusable = FillPortCombo();
    static const char* const rates[] = {"300", "600", "1200", "2400", "4800", "9600", "19200", "38400"};
    for (const char* rate : rates)
        m_pBaudCombo->Append(rate);
    const wxString wanted = wxString::Format("%d", m_nBaudRate);
    // Selects the first rate that begins with the stored number: 19200 picks the seventh entry. A
    // rate that matches none leaves the box without a selection.
    for (unsigned i = 0; i < m_pBaudCombo->GetCount(); ++i)
        if (m_pBaudCombo->GetString(i).StartsWith(wanted)) {
            m_pBaudCombo->SetSelection(static_cast<int>(i));
            break;
        }
    if (m_pEngine->Open(m_pConnection.get()))
        return;
    // Say why: which port, which device, what stands in the way.
    wxString text = "Unable to open connection!";
    if (!unusable.empty())
        text += "\n\nNo COM port can be used:\n" + unusable +
            "\nAn image can still be chosen; Download tries the ports again.";
    else
        text += "\n\n" + wxString::FromUTF8(m_pEngine->GetFailureText());
    wxMessageBox(text, "Tessaly", wxOK, this);
}

// Offers those of COM1 to COM4 that can be used and selects the first. The reasons for unusable
// ports are returned only when no port is left; an empty result means that a port was chosen.
wxString CTessalyDlg::FillPortCombo()
{
    wxString unusable;
    m_pPortCombo->Clear();
    for (int n = 1; n <= 4; ++n) {
        const CString name = FormatC("COM%d", n);
        // An empty description means that nothing stands in the way of using the port.
        const std::string why = DescribeSerialPort(name);
        if (why.empty()) {
            // The device path beside the COM number; the first word is the port name.
            m_pPortCombo->Append(wxString::Format("%s  %s", name.c_str(), ResolveSerialDevice(name).c_str()));
        } else {
            unusable += wxString::FromUTF8(why) + "\n";
        }
    }
    // Open stays usable without a port: an image can be chosen all the same.
    m_pPortCombo->Enable(m_pPortCombo->GetCount() > 0);
    if (m_pPortCombo->GetCount() > 0) {
        // "COM1  /dev/ttyS0" is cut at its first blank to "COM1"; OnPortChange relies on the same
        // layout of the entries.
        m_pConnection->m_strPort = m_pPortCombo->GetString(0).BeforeFirst(' ').utf8_str().data();
        m_pPortCombo->SetSelection(0);
        return wxString();
    }
    m_pConnection->m_strPort = "";
    return unusable;
}

// Opens the port with the current settings in m_pConnection and reports a failure itself. It
// serves the start of a transfer; later reopenings call the engine directly, because there a
// failure must also end the transfer.
bool CTessalyDlg::ReopenPort()
{
    if (m_pEngine->Reopen(m_pConnection.get()))
        return true;
    ShowMessage("Unable to open connection!\n\n" + wxString::FromUTF8(m_pEngine->GetFailureText()), 0,
        wxOK | wxICON_EXCLAMATION);
    return false;
}

// A path from the command line comes before the stored one. If it cannot be read, Download stays
// disabled and the stored image is not taken instead.
void CTessalyDlg::SelectInitialImage()
{
    wxStaticText* label = dynamic_cast<wxStaticText*>(FindWindow(1011));
    if (!m_strImagePath.empty()) {
        // A path the shell quoted loses its quotes; other characters stay.
        if (m_strImagePath.StartsWith("\""))
            m_strImagePath.Remove(0, 1);
        if (m_strImagePath.EndsWith("\""))
            m_strImagePath.RemoveLast();
        if (IsReadableFile(m_strImagePath)) {
            m_strImageName = m_strImagePath.AfterLast('/');
            FindWindow(1002)->Enable(true);
        } else {
            // Said once the window is up, rather than opening on "N/A" alone.
            const int e = errno;
            const wxString path = m_strImagePath;
            const wxString why = e == ENOENT ? wxString("The file does not exist.")
                : e == EACCES                ? wxString("There is no permission to read the file.")
                                             : wxString("It is not a readable file.");
            CallAfter([this, path, why] {
                ShowMessage(wxString::Format("The image \"%s\" given on the command line cannot be opened. %s", path, why),
                    0, wxOK | wxICON_EXCLAMATION);
            });
        }
    } else {
        // Without a stored path the default "." is a directory, which IsReadableFile refuses, so
        // Download stays disabled on a first start.
        m_strImagePath = wxString::FromUTF8(GetPrivateProfileString(kSection, "PATH", ".", kIniFile).c_str());
        m_strImageName = wxString::FromUTF8(GetPrivateProfileString(kSection, "FILE_NAME", "", kIniFile).c_str());
        if (IsReadableFile(m_strImagePath))
            FindWindow(1002)->Enable(true);
    }
    if (label && !m_strImageName.empty())
        label->SetLabel(m_strImageName);
    // The button's state stands for "a readable image was found", whichever branch found it.
    if (FindWindow(1002)->IsEnabled())
        ShowImageSize();
}

void CTessalyDlg::ShowImageSize()
{
    // The file carries neither its length nor a check sum: its size is what
    // a user can hold against the release notes before the upgrade.
    struct stat st;
    if (stat(m_strImagePath.utf8_str().data(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    // A word is four bytes and a remainder is dropped: 131072 bytes show as 32768 words, 10 bytes
    // as 2.
    const long long bytes = static_cast<long long>(st.st_size);
    const wxString ready = LanguageText(1005, '$');
    SetStatus(wxString::Format("%s - %s: %lld bytes (%lld words)", ready.empty() ? wxString("Ready") : ready,
        m_strImageName, bytes, bytes / 4));
}

void CTessalyDlg::RegisterImageFileType()
{
    RegisterFileType("Tessaly32.File.1", "Tessaly32 File", "Tessaly32 File", "Plantrix File", ".rnc");
}

// The index must be within the languages found; both callers check this. The caption is read again
// because the language can change the title.
void CTessalyDlg::LoadLanguage(int index)
{
    const std::string path = m_strLanguageDir + m_astrLanguageNames[static_cast<size_t>(index)];
    LoadLanguageFile(path.c_str());
    ApplyLanguageToWindow(this, 1000);
    m_strCaption = GetTitle();
}

void CTessalyDlg::SaveLanguage()
{
    // Only a language file's own name is stored: a start without the file
    // (or with a stored choice no file matches) keeps the stored choice.
    if (m_nLanguage >= 0 && m_nLanguage < m_nLanguageCount)
        WritePrivateProfileString(
            kSection, "LANGUAGE", m_astrLanguageFiles[static_cast<size_t>(m_nLanguage)].c_str(), kIniFile);
}

// The engine is gone once OnExit has run, hence the test of the pointer.
bool CTessalyDlg::IsWorkerRunning() const { return m_pEngine && m_pEngine->IsWorkerRunning(); }

wxString CTessalyDlg::GetStatus() const
{
    wxWindow* group = FindWindow(1005);
    return group ? group->GetLabel() : wxString();
}

// The label of window 1005 serves as the status line.
void CTessalyDlg::SetStatus(const wxString& text)
{
    if (wxWindow* group = FindWindow(1005))
        group->SetLabel(text);
}

void CTessalyDlg::SetDownloadText(const wxString& text)
{
    if (wxWindow* button = FindWindow(1002))
        button->SetLabel(text);
}

// A given text wins; with an empty one the language text of id is shown. The box is modal and runs
// its own event loop, so timers and posted reports can still arrive while it is open.
int CTessalyDlg::ShowMessage(const wxString& text, unsigned id, long style)
{
    wxMessageDialog box(this, text.empty() ? LanguageText(id, '#') : text, LanguageText(1014, '#'), style);
    return box.ShowModal();
}

// --- commands ---

void CTessalyDlg::OnMenuButton(wxCommandEvent&)
{
    wxWindow* button = FindWindow(kMenuButton);
    PopupMenu(m_pMenu, button ? button->GetPosition() + wxPoint(0, button->GetSize().y) : wxDefaultPosition);
}

void CTessalyDlg::OnMenu(wxCommandEvent& event) { OnSysCommand(event.GetId()); }

// Handles the languages and the About item. The mask ignores the low four bits of the id, so 16 to
// 31 all open the About box; 100 to 109 mask to 96 and cannot be mistaken for it.
void CTessalyDlg::OnSysCommand(int id)
{
    if (id >= kFirstLanguage && id < kFirstLanguage + m_nLanguageCount) {
        // The items are independent check items, so showing a single choice means clearing the
        // others by hand.
        for (int i = 0; i < m_nLanguageCount; ++i)
            m_pMenu->Check(kFirstLanguage + i, false);
        m_pMenu->Check(id, true);
        m_nLanguage = id - kFirstLanguage;
        LoadLanguage(m_nLanguage);
        // The file name is written again in case applying the language put another text on this
        // label.
        if (auto* label = FindWindow(1011); label && !m_strImageName.empty())
            label->SetLabel(m_strImageName);
        if (m_pMenu->FindItem(kAboutCommand))
            m_pMenu->SetLabel(kAboutCommand, LanguageText(1028, '#'));
        Layout();
        return;
    }
    if ((id & 0xFFF0) == kAboutCommand) {
        CTessalyAboutDlg about(this);
        about.ShowModal();
    }
}

void CTessalyDlg::OnAbout(wxCommandEvent&)
{
    CTessalyAboutDlg about(this);
    about.ShowModal();
}

// Only stores the name; the port itself changes when the engine is next reopened with these
// settings.
void CTessalyDlg::OnPortChange(wxCommandEvent&)
{
    m_pConnection->m_strPort = m_pPortCombo->GetValue().BeforeFirst(' ').utf8_str().data();
}

// Saved at once, but applied to the connection by StartDownload.
void CTessalyDlg::OnBaudChange(wxCommandEvent&)
{
    long baud = 0;
    m_pBaudCombo->GetValue().ToLong(&baud);
    m_nBaudRate = static_cast<int>(baud);
    WritePrivateProfileInt(kSection, "BAUD_RATE", m_nBaudRate, kIniFile);
}

void CTessalyDlg::OnOpen(wxCommandEvent&)
{
    // GTK's file chooser has no replaceable labels; its title is ours.
    const wxString last = wxString::FromUTF8(GetPrivateProfileString(kSection, "PATH", ".", kIniFile).c_str());
    // The stored path names a file, so its folder is tried first. If that is missing, the path may
    // itself be a folder, and the last resort is the current one.
    wxString folder = wxFileName(last).GetPath();
    if (folder.empty() || !wxFileName::DirExists(folder))
        folder = wxFileName::DirExists(last) ? last : wxString(".");
    wxString filter = wxString::FromUTF8(GetStringTableText(103));
    // wxWidgets expects pairs of description and pattern with no bar after the last; a trailing
    // bar would count as a further, incomplete entry.
    while (filter.EndsWith("|"))
        filter.RemoveLast();
    wxFileDialog dlg(this, LanguageText(1019, '#'), folder, m_strImageName, filter, wxFD_OPEN);
    if (dlg.ShowModal() != wxID_OK)
        return;
    ApplyChosenImage(dlg.GetPath());
}

// Path and name are stored together, because SelectInitialImage reads both on the next start.
void CTessalyDlg::ApplyChosenImage(const wxString& path)
{
    m_strImageName = path.AfterLast('/');
    if (auto* label = FindWindow(1011))
        label->SetLabel(m_strImageName);
    WritePrivateProfileString(kSection, "FILE_NAME", m_strImageName.utf8_str(), kIniFile);
    m_strImagePath = path;
    WritePrivateProfileString(kSection, "PATH", m_strImagePath.utf8_str(), kIniFile);
    FindWindow(1002)->Enable(true);
    ShowImageSize();
}

// One button starts and aborts; SetDownloadText changes its label to match m_bRunning.
void CTessalyDlg::OnDownload(wxCommandEvent&)
{
    if (m_bRunning)
        Abort();
    else
        StartDownload();
}

// The job and the pending wait go first, so that nothing can send another step. A report held by
// WaitThen is still m_pReport, so CancelReports releases the worker in that case too, before the
// engine is stopped.
void CTessalyDlg::Abort()
{
    m_pJob.reset();
    m_bContinue = false;
    m_waitTimer.Stop();
    m_waitThen = nullptr;
    m_pWaitingReport = nullptr;
    CancelReports();
    StopTransfer(End::Cancelled);
}

// Checks everything that can fail before m_bRunning is set: settings, image, then port. An early
// return therefore leaves the dialog idle with nothing sent.
void CTessalyDlg::StartDownload()
{
    m_pJob = std::make_unique<CUpgradeJob>();
    if (auto* release = dynamic_cast<wxTextCtrl*>(FindWindow(3000)))
        m_strNewRelease = release->GetValue().Upper().Left(4);
    RegisterImageFileType();

    TransferParameters params;
    FirmwareConstants constants;
    std::string error;
    // The second load runs only if the first succeeded, so error holds the text of the one that
    // failed.
    if (!LoadTransferParameters(kIniFile, &params, &error) || !LoadFirmwareConstants(kIniFile, &constants, &error)) {
        ShowMessage(wxString::FromUTF8(error), 0, wxOK | wxICON_EXCLAMATION);
        return;
    }
    m_bModbusFamily = params.modbusFamily;
    m_nTransferMode = params.transferMode;
    m_bStep3ResendOnly = params.step3ResendOnly;
    m_pJob->SetImageVariant(params.imageVariant);
    m_pJob->SetBlockWords(params.blockWords);
    m_pJob->SetConstants(constants);
    // Up to eight further rounds for a step without an answer, used by OnReplyTimeout; m_nRepeats
    // counts the sends of one frame instead.
    m_nRetries = 8;
    // A count left over from an aborted transfer would shorten the next one's resends.
    m_nRepeats = 1;

    // These settings take effect at ReopenPort below. FamilySwitch and OnReplyTimeout change them
    // again during the transfer.
    m_pConnection->m_nDataBits = m_bModbusFamily ? 7 : 8;
    m_pConnection->m_nStopBits = m_bModbusFamily ? 2 : 0;
    m_pConnection->m_nBaudRate = m_nBaudRate;

    m_pJob->SetBaud(m_nBaudRate);
    m_pJob->SetMode(m_nTransferMode);
    m_pJob->SetImageName(m_strImagePath.utf8_str());
    if (!m_pJob->LoadImage(m_bModbusFamily ? kCodecModbusAscii : kCodecNative)) {
        // Nothing is sent; the user learns why.
        const std::string why = m_pJob->GetLoadError();
        wxString text = wxString::Format("The image \"%s\" cannot be loaded.", m_strImagePath);
        text += why.empty() ? wxString(" It is not a readable .rnc file.") : " " + wxString::FromUTF8(why);
        ShowMessage(text, 0, wxOK | wxICON_EXCLAMATION);
        return;
    }
    // No port at start (another program held it): look again now.
    if (m_pPortCombo->GetCount() == 0) {
        const wxString unusable = FillPortCombo();
        if (!unusable.empty()) {
            ShowMessage("Unable to open connection!\n\nNo COM port can be used:\n" + unusable, 0,
                wxOK | wxICON_EXCLAMATION);
            return;
        }
    }
    if (!ReopenPort())
        return;
    // The engine cuts the incoming bytes into frames at this character: a line feed for Modbus
    // ASCII, 0x03 for the native protocol. It must be changed along with the codec.
    if (m_bModbusFamily)
        m_pEngine->SetFrameEnd(0x0A, 0);
    else
        m_pEngine->SetFrameEnd(0x03, 1);
    m_pEngine->SetCallback(this, &CTessalyDlg::OnTransferCallback);
    m_bRunning = true;
    m_nStep = 0;
    // No step has been sent yet.
    m_nSentStep = -1;
    // OnReply compares these two counts at the end to see whether each block was answered.
    m_nBlocksSent = 0;
    m_nBlocksAnswered = 0;
    SendStep();
    SetStatus(LanguageText(1029, '#'));
    SetDownloadText(LanguageText(1027, '#'));
}

// Sends the step in m_nStep and moves m_nStep on to its successor. After step 0 has gone out,
// m_nSentStep is 0 and m_nStep is 1, which is why the answer to step 0 is handled under case 1 in
// OnReply and OnReplyTimeout.
void CTessalyDlg::SendStep()
{
    CFrameBuffer buffer;
    int built = m_pJob->BuildStepFrame(m_nStep, buffer);
    // A step that sends nothing hands on to the next; more than one may in a
    // row (mode 2 passes over step 6 after the last block).
    for (int i = 0; !built && i < 3; ++i) {
        m_nStep = m_pJob->GetNextStep();
        built = m_pJob->BuildStepFrame(m_nStep, buffer);
    }
    if (built) {
        m_nSentStep = m_nStep;
        // Steps 4 and 5 carry the image. A repeat through the engine's Resend does not pass here,
        // so a block counts once however often it is sent.
        if (m_nStep == 4 || m_nStep == 5)
            ++m_nBlocksSent;
        // The flag describes the replies to the current frame and must not carry over from the one
        // before.
        m_bDamaged = false;
    }
    // Read after the frame is built, since the job then knows what follows it.
    m_nStep = m_pJob->GetNextStep();
    m_nStepTimeout = m_pJob->GetTimeout();
    m_nProgressOffset = m_pJob->GetOffset();
    if (built) {
        // The time-out first: the frame's wait counts from its write.
        m_pEngine->SetTimeout(static_cast<uint32_t>(WaitMs(m_nStepTimeout)));
        m_pEngine->Send(buffer);
    }
}

void CTessalyDlg::ShowProgress()
{
    // Counted over the data that is sent: variant 1 never sends its first bytes.
    const uint32_t start = m_pJob ? m_pJob->GetDataStart() : 0;
    const uint32_t length = m_pJob ? m_pJob->GetImageLength() : 0;
    // Unsigned values: an offset before the start would wrap around to a huge number if it were
    // subtracted. With start 1024, length 5120 and offset 3072 the bar shows 2048 of 4096, or 50
    // percent.
    const double done = m_nProgressOffset > start ? static_cast<double>(m_nProgressOffset - start) : 0.0;
    int percent = length > start ? static_cast<int>(done / (length - start) * 100.0) : 0;
    // Variant 2 sends its last block whole, past the image length.
    percent = std::clamp(percent, 0, 100);
    m_pProgress->SetPos(percent);
    // While minimised the title is all the user sees, so the percentage goes there; at 100 percent
    // the normal caption returns.
    if ((IsIconized() || m_bMinimised) && percent < 100)
        SetTitle(wxString::Format("%s %d %s", LanguageText(1026, '#'), percent, "%"));
    else
        SetTitle(m_strCaption);
    SetStatus(wxString::Format("%s %d", LanguageText(1029, '#'), m_nTransferMode));
}

void CTessalyDlg::OnIconize(wxIconizeEvent& event)
{
    m_bMinimised = event.IsIconized();
    if (m_bRunning)
        ShowProgress();
    // Skipped so that the default handling of the event still takes place.
    event.Skip();
}

// --- reports of the engine ---

int CTessalyDlg::OnTransferCallback(const TransferEvent* event, void* context)
{
    return static_cast<CTessalyDlg*>(context)->OnEngineEvent(*event);
}

// Runs on the engine's worker thread and must not touch the window. It copies the event into a
// report, posts it and blocks, so the engine delivers no further event until the dialog has dealt
// with this one.
int CTessalyDlg::OnEngineEvent(const TransferEvent& event)
{
    if (event.code != kEvData && event.code != kEvTimeout && event.code != kEvClosed)
        return 1;
    auto report = std::make_shared<Report>();
    report->timedOut = event.code == kEvTimeout;
    report->closed = event.code == kEvClosed;
    report->pending = event.pending;
    if (event.frame)
        report->text.assign(event.frame, static_cast<size_t>(std::max(event.length, 0)));
    {
        std::lock_guard<std::mutex> lock(m_reportMutex);
        // Testing the flag and publishing the report under one lock leaves no gap: a closing
        // dialog either is seen here or finds the report in CancelReports.
        if (m_bClosing)
            return 1;
        m_pReport = report;
    }
    // CallAfter may be called from another thread; the lambda runs later in the window's event
    // loop.
    CallAfter([this, report] { HandleReport(report); });
    std::unique_lock<std::mutex> lock(m_reportMutex);
    // The condition is tested before sleeping, so a report finished before this line is not
    // missed, and a chance wake-up does no harm.
    m_reportCv.wait(lock, [&] { return report->done || m_bClosing; });
    return 1;
}

// Releases the worker. m_pReport is cleared only if it is still this report, since it may have
// been cancelled in the meantime.
void CTessalyDlg::FinishReport(const std::shared_ptr<Report>& report)
{
    std::lock_guard<std::mutex> lock(m_reportMutex);
    report->done = true;
    if (m_pReport == report)
        m_pReport = nullptr;
    m_reportCv.notify_all();
}

// Releases the worker without handling its report. The notification goes out even with no report,
// so that a waiting worker looks at m_bClosing again.
void CTessalyDlg::CancelReports()
{
    std::lock_guard<std::mutex> lock(m_reportMutex);
    if (m_pReport) {
        m_pReport->cancelled = true;
        m_pReport->done = true;
        m_pReport = nullptr;
    }
    m_reportCv.notify_all();
}

void CTessalyDlg::HandleReport(const std::shared_ptr<Report>& report)
{
    {
        std::lock_guard<std::mutex> lock(m_reportMutex);
        // A call queued before Abort or OnExit can still run afterwards; the worker was released
        // then, and the job or engine may no longer exist.
        if (report->cancelled || m_bClosing)
            return;
    }
    // Reports of a transfer that has ended (Abort) change nothing.
    if (!m_bRunning || !m_pJob) {
        FinishReport(report);
        return;
    }
    m_strLastReply = report->text;
    m_pWaitingReport = nullptr;
    // Set only while the report is handled: WaitThen takes it from here, and OnTransferEvent reads
    // its count of pending bytes.
    m_pCurrentReport = report;
    if (report->closed) {
        // No frame can reach the instrument any more: no use waiting for time-outs.
        if (m_pEngine->IsLinkGone())
            FailTransfer(Cause::LinkGone);
    } else {
        OnTransferEvent(report->timedOut);
    }
    m_pCurrentReport = nullptr;
    // WaitThen keeps the report, and with it the worker, until the timer's handler finishes it.
    if (m_pWaitingReport != report)
        FinishReport(report);
}

// Runs an action after a pause without blocking the window. There is one timer and one stored
// action, so only one wait can be pending; Abort and OnExit cancel it.
void CTessalyDlg::WaitThen(int ms, std::function<void()> then)
{
    // The worker stays held and the window keeps painting while the
    // instrument gets its time.
    m_pWaitingReport = m_pCurrentReport;
    m_waitThen = std::move(then);
    m_waitTimer.StartOnce(WaitMs(ms));
}

int CTessalyDlg::WaitMs(int ms) const
{
    // Never below a millisecond: a zero time-out would be no wait at all.
    return ScaleWait ? std::max(ScaleWait(ms), 1) : ms;
}

// Settles one report: a good reply goes to OnReply, a time-out to OnReplyTimeout, and an error
// answer fails the transfer. A damaged reply to anything but step 0 is ignored until the time-out.
void CTessalyDlg::OnTransferEvent(bool timedOut)
{
    if (!timedOut) {
        // Joined frames are judged one by one: an error answer in any of
        // them fails the step; a damaged one counts as no reply, and the wait
        // for a good one goes on to the frame's time-out.
        std::string good;
        int goodCount = 0;
        for (const std::string& frame : m_pJob->SplitReplies(m_strLastReply)) {
            const ReplyJudgement j = m_pJob->JudgeReply(m_nSentStep, frame);
            if (j.verdict == ReplyVerdict::Error) {
                // An older instrument may answer the serial-number question
                // of step 0 otherwise: that counts as no serial number.
                if (m_nSentStep == 0) {
                    timedOut = true;
                    break;
                }
                FailTransfer(Cause::ErrorAnswer, j.what);
                return;
            }
            // The first good frame is kept, from the point where the frame proper starts; later
            // ones count as repeats. Three good frames in one report log two as dropped.
            if (j.verdict == ReplyVerdict::Good && goodCount++ == 0)
                good = frame.substr(m_pJob->FrameStart(frame));
            if (j.verdict == ReplyVerdict::Damaged)
                m_bDamaged = true;
        }
        if (goodCount > 1)
            LogGeneral(2, "Transfer: %d repeated replies to %s dropped", goodCount - 1, SentStepName().utf8_str().data());
        if (!timedOut && goodCount == 0) {
            LogGeneral(2, "Transfer: a damaged reply to %s", SentStepName().utf8_str().data());
            if (m_nSentStep != 0)
                return; // wait on: the time-out decides
            // The question of step 0 is treated as unanswered at once, since OnReplyTimeout can
            // ask again or go on without a serial number.
            timedOut = true;
        }
        if (!timedOut) {
            m_strLastReply = good;
            // Counted once for each report, however many good frames it held, to match the count
            // of blocks sent.
            if (m_nSentStep == 4 || m_nSentStep == 5)
                ++m_nBlocksAnswered;
            m_bContinue = false;
            if (OnReply() == Next::GoOn) {
                SendStep();
                ShowProgress();
                // The next frame gets its full number of sends.
                m_nRepeats = 1;
            }
            return;
        }
    } else if (m_pCurrentReport && m_pCurrentReport->pending > 0) {
        m_bDamaged = true; // bytes came, but no whole frame by the time-out
    }
    const int result = OnReplyTimeout();
    // Result 2 sends the step in m_nStep, 3 repeats the last frame; with 0 or 1 nothing is left to
    // do here.
    if (result == 2) {
        SendStep();
        ShowProgress();
    } else if (result == 3) {
        m_pEngine->Resend();
    }
}

// Decides what follows a good reply. m_nStep has already moved on, so each case handles the answer
// to the step before it. GoOn lets the caller send the next step, Handled means it was sent or
// scheduled here, and Stop means the transfer has ended.
CTessalyDlg::Next CTessalyDlg::OnReply()
{
    // Gives the instrument time before the next step. The action repeats what OnTransferEvent does
    // for GoOn, because that code is skipped for Handled.
    auto goOnAfter = [this](int ms) {
        WaitThen(ms, [this] {
            SendStep();
            ShowProgress();
            m_nRepeats = 1;
        });
        return Next::Handled;
    };
    switch (m_nStep) {
    case 1: {
        // The nine characters after the first are the serial number.
        m_strReplySerialNumber = m_strLastReply.substr(1, 9);
        CWarningDlg confirm(this);
        confirm.SetText(FillTexts(wxString::FromUTF8(GetStringTableText(105)),
            {Latin1(m_strReplySerialNumber), m_strNewRelease}));
        confirm.SetShowOk(true);
        confirm.SetShowCancel(true);
        confirm.SetOkText("Yes");
        confirm.SetCancelText("No");
        // The box has its own event loop, so the transfer can end while it is open; m_bRunning is
        // tested again before going on or stopping.
        if (confirm.ShowModal() == 1 && m_bRunning)
            return Next::GoOn;
        if (m_bRunning)
            StopTransfer(End::Cancelled);
        return Next::Stop;
    }
    case 2:
        // The port has to be reopened with the native settings before the next frame is sent.
        if (!FamilySwitch())
            return Next::Stop;
        SendStep();
        m_bContinue = true;
        return Next::Handled;
    case 3:
        return goOnAfter(2000);
    case 8:
        return goOnAfter(10000);
    case 9:
        // Only the serial number, E000 or OK reaches here.
        if (m_pJob->IsReplyOk(m_strLastReply)) {
            m_pJob->SelectCommandTable(kCodecNative);
            return Next::GoOn;
        }
        FailTransfer(Cause::Refused);
        return Next::Stop;
    case 11:
        return goOnAfter(5000);
    case 12:
        // Done only with every block of the image sent and answered.
        if (m_pJob->GetOffset() < m_pJob->GetImageLength() || m_nBlocksAnswered != m_nBlocksSent) {
            FailTransfer(Cause::Incomplete);
            return Next::Stop;
        }
        StopTransfer(End::Done);
        return Next::Stop;
    // Other replies, such as those to data blocks, need no pause or check of their own.
    default:
        return Next::GoOn;
    }
}

// Counts the sends of one frame, the first included: m_nRepeats goes from 1 to 2 and 3 and is then
// used up, so a frame is sent three times at most. The result is left alone when no repeat
// remains.
bool CTessalyDlg::Repeat(int* result)
{
    if (m_nRepeats < 3) {
        ++m_nRepeats;
        *result = 3;
        return true;
    }
    return false;
}

// Brings the link to the native protocol: data format and codec if the transfer began in Modbus
// ASCII, then the reopened port and the native frame end. On failure it ends the transfer itself,
// so callers must send nothing more.
bool CTessalyDlg::FamilySwitch()
{
    if (m_bModbusFamily) {
        m_pConnection->m_nDataBits = 8;
        m_pConnection->m_nStopBits = 0;
        m_pJob->SetCodec(kCodecNative);
    }
    const int previous = m_pConnection->m_nBaudRate;
    m_pConnection->m_nBaudRate = m_nBaudRate;
    const bool reopened = m_pEngine->Reopen(m_pConnection.get()) != 0;
    m_pEngine->SetFrameEnd(0x03, 1);
    m_nBaudRate = previous;
    m_pJob->SetBaud(previous);
    if (reopened)
        return true;
    // The port went away under the transfer: said, and the transfer ends.
    const wxString why = wxString::FromUTF8(m_pEngine->GetFailureText());
    StopTransfer(End::Failed);
    ShowMessage("Unable to open connection!\n\n" + why, 0, wxOK | wxICON_EXCLAMATION);
    return false;
}

// Decides what follows a time-out, with the cases again one past the step sent. It returns 2 to
// send the next step, 3 to repeat the last frame, and 0 or 1 when the caller has nothing to do.
int CTessalyDlg::OnReplyTimeout()
{
    int result = 0;
    switch (m_nStep) {
    case 1:
        // Step 0 is built and sent anew each time: eight retries after the first send make nine in
        // all.
        if (m_nRetries >= 1) {
            --m_nRetries;
            m_pJob->SetBaud(m_nBaudRate);
            m_nStep = 0;
            SendStep();
            return 0;
        }
        // Out of retries: on without serial number and confirmation.
        m_nRetries = 8;
        m_pJob->SetBaud(m_nBaudRate);
        SendStep();
        return 1;
    case 2:
        if (Repeat(&result))
            return result;
        m_nRepeats = 1;
        if (!FamilySwitch())
            return 0;
        // Three unanswered sends of step 1 do not end the transfer; it goes on with the native
        // protocol, as after a reply.
        return 2;
    case 4:
        if (m_bModbusFamily)
            return 1;
        if (m_bStep3ResendOnly) {
            if (Repeat(&result))
                return result;
            // Three sends without a reply: the transfer ends here, rather
            // than bringing the message back after every further time-out.
            FailTransfer(Cause::NoAnswer);
            return 0;
        }
        // Without the resend-only setting, step 3 is built again for each retry instead of
        // repeating the old frame.
        if (m_nRetries >= 1) {
            --m_nRetries;
            m_pJob->SetBaud(m_nBaudRate);
            m_nStep = 3;
            SendStep();
            return 0;
        }
        FailTransfer(Cause::NoAnswer);
        return 0;
    case 5: // a data frame
    case 7: // step 6
        if (Repeat(&result))
            return result;
        // No block is skipped silently: the transfer ends as failed.
        FailTransfer(Cause::NoAnswer);
        return 0;
    case 9:
        if (Repeat(&result))
            return result;
        // Step 8 stayed unanswered three times, so the link changes to Modbus ASCII. Codec,
        // command table, data format and frame end must all change before result 2 sends the next
        // step.
        m_nRepeats = 1;
        m_pJob->SetCodec(kCodecModbusAscii);
        m_pJob->SelectCommandTable(kCodecModbusAscii);
        m_pConnection->m_nDataBits = 7;
        m_pConnection->m_nStopBits = 2;
        if (!m_pEngine->Reopen(m_pConnection.get())) {
            // The whole image is in by now: the box says so beside the port's trouble.
            FailTransfer(Cause::Reopen, m_pEngine->GetFailureText());
            return 0;
        }
        m_pEngine->SetFrameEnd(0x0A, 0);
        return 2;
    case 12:
        if (Repeat(&result))
            return result;
        FailTransfer(Cause::NoAnswer);
        return 0;
    // The remaining steps do not depend on an answer: after three sends the transfer moves on to
    // the next one.
    default:
        if (Repeat(&result))
            return result;
        m_nRepeats = 1;
        return 2;
    }
}

// Data blocks are named by their running number, since steps 4 and 5 are used for many of them.
wxString CTessalyDlg::SentStepName() const
{
    if (m_nSentStep == 4 || m_nSentStep == 5)
        return wxString::Format("data block %d", m_nBlocksSent);
    return wxString::Format("step %d", m_nSentStep);
}

// Ends the transfer and explains why. The message is made of the cause, what it means for the
// instrument and what to do next, judged by how far the sending had come.
void CTessalyDlg::FailTransfer(Cause cause, const std::string& detail)
{
    const wxString step = SentStepName();
    // The engine's name for the link is preferred; the port name stands in when there is none.
    wxString label = wxString::FromUTF8(m_pEngine->GetLinkLabel());
    if (label.empty())
        label = wxString::FromUTF8(m_pConnection->m_strPort.c_str());
    wxString what, status;
    switch (cause) {
    case Cause::ErrorAnswer:
        what = wxString::Format("The instrument answered the error %s to %s: the upgrade has failed.",
            wxString::FromUTF8(detail), step);
        status = wxString::Format("Failed: %s at %s", wxString::FromUTF8(detail), step);
        break;
    case Cause::Refused:
        what = wxString::Format("The instrument did not confirm %s: the upgrade has failed.", step);
        status = wxString::Format("Failed at %s", step);
        break;
    case Cause::Reopen:
        what = "Unable to open connection!\n\n" + wxString::FromUTF8(detail);
        break;
    case Cause::Incomplete:
        what = wxString::Format("The instrument answered %s, but %d of %d data blocks were answered and the image was "
                                "not sent to its end: the upgrade has failed.",
            step, m_nBlocksAnswered, m_nBlocksSent);
        status = wxString::Format("Failed at %s", step);
        break;
    case Cause::NoAnswer:
    case Cause::LinkGone:
        // Whichever way the link went, a device that is gone is the cause to name.
        what = LanguageText(1015, '#') + "\n\n" + label +
            (cause == Cause::LinkGone || m_pEngine->IsLinkGone()
                    ? wxString::Format(": the device is gone (was the adapter unplugged?), during %s.", step)
                    : m_bDamaged
                    ? wxString::Format(": the replies to %s were damaged or incomplete, after three sends.", step)
                    : wxString::Format(": no answer to %s in time, after three sends.", step));
        break;
    }
    if (cause == Cause::ErrorAnswer || cause == Cause::Refused || cause == Cause::Incomplete)
        what += "\n\n" + label + ": the transfer was ended on the instrument's answer.";
    // A failure at step 5 after 12 blocks leaves the instrument partly programmed; from step 10 on
    // the whole image has gone out and only the confirmation is missing.
    if (m_nBlocksSent > 0 && m_nSentStep < 10)
        what += "\n\nThe instrument is now partly programmed and must not be used as it is. "
                "Start the upgrade again (Download) before using the instrument.";
    else if (m_nBlocksSent > 0)
        what += "\n\nThe whole image was sent, but the instrument did not confirm the end of the upgrade. "
                "Check that it runs the new release before using it; if it does not, start the upgrade again.";
    else
        what += "\n\nNo data block was sent.";
    m_nRepeats = 1;
    // Stopped before the message opens, so that reports arriving behind the box find no running
    // transfer and are just finished.
    StopTransfer(End::Failed, status);
    ShowMessage(what, 0, wxOK | wxICON_EXCLAMATION);
}

// Common end of a transfer, whether done, failed or cancelled: resets bar, button, caption and
// status. m_bRunning is cleared before the engine is stopped, so later reports change nothing. An
// empty status on failure is replaced by the general text.
void CTessalyDlg::StopTransfer(End end, const wxString& status)
{
    m_pProgress->SetPos(0);
    m_bRunning = false;
    m_pEngine->Stop();
    SetDownloadText(LanguageText(1026, '#'));
    SetTitle(m_strCaption);
    switch (end) {
    case End::Done:
        SetStatus(LanguageText(1030, '#'));
        break;
    case End::Failed:
        SetStatus(status.empty() ? LanguageText(1015, '#') : status);
        break;
    case End::Cancelled: {
        const wxString idle = LanguageText(1005, '$');
        SetStatus(idle.empty() ? wxString("Ready") : idle);
        break;
    }
    }
}

void CTessalyDlg::OnClose(wxCloseEvent&) { OnExit(); }

// Takes the dialog down in a fixed order; the close box, button 1003 and Escape all lead here.
void CTessalyDlg::OnExit()
{
    // A second request to close is ignored. Reading the flag without the lock is enough here, as
    // only the window's thread sets it.
    if (m_bClosing)
        return;
    {
        std::lock_guard<std::mutex> lock(m_reportMutex);
        m_bClosing = true;
    }
    // A report under way is released, so the worker can end.
    CancelReports();
    m_waitTimer.Stop();
    m_waitThen = nullptr;
    m_pJob.reset();
    SaveLanguage();
    // The engine was given a plain pointer to the connection settings, so it must go before they
    // do.
    m_pEngine.reset();
    m_pConnection.reset();
    // Destroy puts off the deletion until pending events are done, so this handler can still
    // return into the window's code.
    Destroy();
}

} // namespace tessaly
