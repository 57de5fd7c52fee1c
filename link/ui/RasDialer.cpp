/*
 * Takes a phone-book entry from the first check to a running dial. Execute reads the entry, lets
 * the user edit the login in a connect dialog, hangs up first if the entry is already connected,
 * then opens the progress window and starts the dial. From there the service's reports drive the
 * window: they cross to the user-interface thread by CallAfter and carry the number of their dial,
 * so those of an earlier attempt are dropped. Redials go through the same callback as the first
 * dial and reuse the parameters Execute left in m_params.
 */
#include "link/ui/RasDialer.h"

#include <vector>

#include <wx/app.h>
#include <wx/statbmp.h>

#include "platform/LangStrings.h"
#include "platform/ui/LanguagePack.h"

CRasDialer g_rasDialer;
// Set by OnInitDialog and cleared by PostNcDestroy. StartDialCallback also reads it as a signal:
// null means the dial is over and only the entry list needs refreshing.
CRasDialProgressDlg* g_hDialProgressWnd = nullptr;
// Index of the next entry in kAnimationIcons, 0 to 5. It outlives the window, so a new dial
// continues from the phase the last one reached, unless that one ran out of redials and reset it.
int g_nDialIconPhase = 0;

namespace {

constexpr UINT IDS_RAS_UNKNOWN_STATE = 31057;
constexpr UINT IDS_RAS_ENDED = 31062;
constexpr UINT IDS_RAS_HANG_UP = 31064;
constexpr UINT IDS_RAS_CANCELLED = 31065;
constexpr UINT IDS_RAS_REDIAL_IN = 31066;
constexpr UINT IDS_RAS_NO_REDIAL_LEFT = 31068;
constexpr UINT IDS_RAS_PROGRESS_CAPTION = 31081;

constexpr int kCountdownTimer = 1;
constexpr int kAnimationTimer = 2;

// Icon of each animation phase: there and back.
constexpr int kAnimationIcons[6] = {31029, 31027, 31028, 31026, 31028, 31027};

// Error shown when no dial-up service is there to ask (the phone book has
// no such entry then).
constexpr DWORD kErrorNoEntry = 623;

// The dial whose reports the progress window takes is named by a number
// that grows with every dial started.
unsigned g_nLastDialId = 0;

// On the user-interface thread: a report reaches the progress window only
// while it still runs the dial the report belongs to.
void DeliverDialEvent(unsigned dialId, DWORD state, DWORD error)
{
    // Dial number 0 stands for no running dial, so it is refused even when the window's own number
    // is 0 as well.
    CRasDialProgressDlg* wnd = g_hDialProgressWnd;
    if (!wnd || dialId == 0 || wnd->DialId() != dialId)
        return;
    wnd->OnRasDialEvent(state, error);
}

// The last active connection of that entry (exact name), none when the
// service lists more than may be looked at.
const DialUpConnection* FindConnection(const std::vector<DialUpConnection>& connections, const CString& name)
{
    if (static_cast<int>(connections.size()) > kMaxDialUpConnections)
        return nullptr;
    // The result points into the caller's vector and is good only while that vector is left
    // unchanged.
    const DialUpConnection* found = nullptr;
    for (const auto& c : connections)
        if (c.entry == name)
            found = &c;
    return found;
}

// A language text with one "%s" filled without handing the text to printf;
// "%%" gives a percent sign. Any other conversion leaves the text as it is.
wxString FormatOneString(const wxString& format, const wxString& value)
{
    // The value is appended without being scanned, so its own percent signs survive: "Dial %s"
    // with "50%s" gives "Dial 50%s".
    wxString out;
    bool used = false;
    for (size_t i = 0; i < format.length(); ++i) {
        const wxUniChar c = format[i];
        if (c != '%') {
            out += c;
            continue;
        }
        // A percent sign at the very end gets a zero as its next character, which counts as an
        // unknown conversion.
        const wxUniChar next = i + 1 < format.length() ? format[i + 1] : wxUniChar(0);
        if (next == '%') {
            out += '%';
        } else if (next == 's' && !used) {
            out += value;
            used = true;
        } else {
            // Drops what was built so far. A second "%s" ends here too, so the text is either
            // filled completely or returned untouched.
            return format;
        }
        ++i;
    }
    return out;
}

// Runs a fresh connect dialog on the fields of `fields` and takes the
// fields back; the dialog's result.
int RunConnectDialog(CRasConnectDlg& fields)
{
    // The caller's object only carries data and is not shown itself; this lets Execute ask twice
    // with what the user typed the first time.
    CRasConnectDlg dlg;
    dlg.m_strEntryName = fields.m_strEntryName;
    dlg.m_strPassword = fields.m_strPassword;
    dlg.m_strUserName = fields.m_strUserName;
    dlg.m_strPhoneNumber = fields.m_strPhoneNumber;
    dlg.m_strDeviceName = fields.m_strDeviceName;
    dlg.m_strDeviceType = fields.m_strDeviceType;
    dlg.m_bEntryConnected = fields.m_bEntryConnected;
    const int result = dlg.DoModal();
    // Copied back whatever the result was, so the caller has to check for IDOK before using the
    // fields.
    fields.m_strPassword = dlg.m_strPassword;
    fields.m_strUserName = dlg.m_strUserName;
    fields.m_strPhoneNumber = dlg.m_strPhoneNumber;
    return result;
}

} // namespace

// ---- the dialer ----

std::function<void(DWORD)>& CRasDialer::ErrorBox()
{
    // Handed out by reference: assigning to ErrorBox() changes how every later ShowRasError
    // reports.
    static std::function<void(DWORD)> box = [](DWORD error) {
        ShowMessageBoxText(RasErrorText(error), "Dial-Up Networking", nullptr, 1);
    };
    return box;
}

void ShowRasError(DWORD error)
{
    CRasDialer::ErrorBox()(error);
}

// Every failure reads as disconnected: no service, a failed listing, an entry that is not listed
// or one whose status cannot be read.
DWORD CRasDialer::GetState(const char* entryName)
{
    IDialUpService* service = GetDialUpService();
    std::vector<DialUpConnection> connections;
    if (!service || service->EnumConnections(connections) != 0)
        return RASCS_Disconnected;
    const DialUpConnection* c = FindConnection(connections, entryName ? entryName : "");
    if (!c || c->statusFails)
        return RASCS_Disconnected;
    return c->state;
}

// Gives 1 when the dial was started or the user backed out, and 0 when a step failed. A result of
// 1 therefore does not mean that a connection exists.
int CRasDialer::Execute(const char* entryName)
{
    const CString entry = entryName ? entryName : "";
    IDialUpService* service = GetDialUpService();

    DialUpEntry properties;
    // A missing service becomes an error here and returns below, which is why the later steps use
    // the pointer without testing it.
    DWORD error = service ? service->GetEntryProperties(entry, properties) : kErrorNoEntry;
    if (error != 0) {
        ShowRasError(error);
        return 0;
    }
    CRasConnectDlg fields;
    fields.m_strPhoneNumber = properties.phoneNumber;
    fields.m_strDeviceType = properties.deviceType;
    fields.m_strDeviceName = properties.deviceName;

    std::vector<DialUpConnection> connections;
    // A failed listing is not an error: the entry is then treated as not connected. A connection
    // whose status fails always yields a nonzero code, while one still being set up stops the dial
    // only if it carries an error.
    if (service->EnumConnections(connections) == 0) {
        if (const DialUpConnection* c = FindConnection(connections, entry)) {
            if (c->statusFails)
                error = c->error != 0 ? c->error : RAS_ERROR_INVALID_HANDLE;
            else if (c->state == RASCS_Connected)
                fields.m_bEntryConnected = TRUE;
            else
                error = c->error;
        }
    }

    // Clears the user name and password of the previous entry before any of the returns below.
    m_params = DialUpParams();
    m_params.entry = entry;
    if (error != 0) {
        ShowRasError(error);
        return 0;
    }
    DialUpParams stored;
    error = service->GetEntryDialParams(entry, stored);
    if (error != 0) {
        ShowRasError(error);
        return 0;
    }
    m_params.userName = stored.userName;
    m_params.password = stored.password;

    fields.m_strEntryName = entry;
    fields.m_strUserName = m_params.userName;
    fields.m_strPassword = m_params.password;
    if (RunConnectDialog(fields) != IDOK)
        return 1;
    if (fields.m_bEntryConnected) {
        // OK was the hang-up button: hang up, then offer the dial.
        HangUpConnection(entry.c_str());
        fields.m_bEntryConnected = FALSE;
        const int answer = RunConnectDialog(fields);
        // Comes before the answer is looked at: the hang-up has already changed the entry's state,
        // so the list must follow even if the user now cancels.
        RefreshEntries();
        if (answer != IDOK)
            return 1;
    }
    m_params.userName = fields.m_strUserName;
    m_params.password = fields.m_strPassword;

    // There is one progress window at a time; the old one goes before the new one registers itself
    // in g_hDialProgressWnd.
    if (g_hDialProgressWnd)
        g_hDialProgressWnd->Destroy();
    auto* progress = new CRasDialProgressDlg;
    progress->m_strEntryName = entry;
    // If creation fails the object still belongs to this function. Once created, the window ends
    // through its own Destroy.
    if (!progress->Create(nullptr)) {
        delete progress;
        return 0;
    }
    // Must precede the dial, since a failing report calls the hang-up callback and the countdown
    // calls the dial callback.
    progress->SetCallbacks(StartDialCallback, HangUpCallback, this);
    progress->Show();

    // Needs the window created first: without g_hDialProgressWnd the callback would refresh the
    // list and return 0 without dialling.
    const DWORD result = StartDialCallback(this);
    if (result != 0) {
        // A dial that failed to start may still hold a connection, so it is hung up. The window
        // goes before the error box opens.
        HangUpConnection(entry.c_str());
        if (g_hDialProgressWnd)
            g_hDialProgressWnd->Destroy();
        ShowRasError(result);
        return 0;
    }
    return 1;
}

DWORD StartDialCallback(void* param)
{
    if (!param)
        return 0;
    auto* dialer = static_cast<CRasDialer*>(param);
    if (!g_hDialProgressWnd) {
        // The window has gone: the dial has ended, the chooser's list follows.
        dialer->RefreshEntries();
        return 0;
    }
    IDialUpService* service = GetDialUpService();
    if (!service)
        return kErrorNoEntry;
    // Each attempt takes a new number from NewDialNotify, which cuts off reports still under way
    // from the attempt before.
    return service->Dial(dialer->m_params, g_hDialProgressWnd->NewDialNotify());
}

int HangUpCallback(void* param)
{
    if (!param)
        return 0;
    // The connection of the entry being dialled, not just the first one
    // listed: another entry's connection may be up as well.
    const CString entry = static_cast<CRasDialer*>(param)->m_params.entry;
    return HangUpConnection(entry.c_str());
}

int RASExecuteConnection(const char* entryName)
{
    return g_rasDialer.Execute(entryName);
}

// ---- connect dialog ----

void CRasConnectDlg::DoDataExchange(BOOL save)
{
    struct Field {
        int id;
        CString* value;
    };
    const Field fields[] = {
        {IDC_RAS_ENTRY_NAME, &m_strEntryName},     {IDC_RAS_PASSWORD, &m_strPassword},
        {IDC_RAS_USER_NAME, &m_strUserName},       {IDC_RAS_PHONE_NUMBER, &m_strPhoneNumber},
        {IDC_RAS_DEVICE_NAME, &m_strDeviceName},   {IDC_RAS_DEVICE_TYPE, &m_strDeviceType},
    };
    for (const Field& f : fields) {
        // A field without a control in the template keeps its value in both directions.
        if (!FindControlWindow(this, f.id))
            continue;
        if (save)
            *f.value = ToLatin1(GetControlText(f.id));
        else
            SetControlText(f.id, FromLatin1(*f.value));
    }
}

bool CRasConnectDlg::OnInitDialog()
{
    DoDataExchange(FALSE);
    // For a connected entry OK means hang up. The login fields are locked because they matter only
    // in the second dialog, which Execute opens after the hang-up.
    if (m_bEntryConnected) {
        SetControlText(IDOK, LoadLangStringW(IDS_RAS_HANG_UP));
        for (int id : {IDC_RAS_USER_NAME, IDC_RAS_PASSWORD, IDC_RAS_PHONE_NUMBER})
            if (wxWindow* w = FindControlWindow(this, id))
                w->Disable();
        SetTitle(FromLatin1(m_strEntryName));
    }
    Layout();
    Fit();
    CenterOnParentWindow(this);
    return true;
}

void CRasConnectDlg::OnOK()
{
    // The fields are read before the dialog ends, as RunConnectDialog copies the members once
    // DoModal returns.
    DoDataExchange(TRUE);
    EndDialog(IDOK);
}

// ---- progress window ----

RasDialTimes& CRasDialProgressDlg::Times()
{
    static RasDialTimes times;
    return times;
}

CRasDialProgressDlg::CRasDialProgressDlg()
{
    m_countdownTimer.SetOwner(this, kCountdownTimer);
    m_animationTimer.SetOwner(this, kAnimationTimer);
    // One handler serves both timers and tells them apart by their id.
    Bind(wxEVT_TIMER, &CRasDialProgressDlg::OnTimer, this);
}

CRasDialProgressDlg::~CRasDialProgressDlg()
{
    RunPostNcDestroy();
}

void CRasDialProgressDlg::PostNcDestroy()
{
    m_countdownTimer.Stop();
    m_animationTimer.Stop();
    m_nDialId = 0;
    // Only the window that is registered clears the pointer, so a late end of an old window leaves
    // its successor's entry alone.
    if (g_hDialProgressWnd == this)
        g_hDialProgressWnd = nullptr;
}

bool CRasDialProgressDlg::OnInitDialog()
{
    g_hDialProgressWnd = this;
    SetTitle(FormatOneString(LoadLangStringW(IDS_RAS_PROGRESS_CAPTION), FromLatin1(m_strEntryName)));
    m_nCountdown = 0;
    UpdateControls();
    CenterOnParentWindow(this);
    return true;
}

void CRasDialProgressDlg::SetCallbacks(DialFn dial, HangUpFn hangUp, void* param)
{
    m_pfnDial = dial;
    m_pfnHangUp = hangUp;
    m_pDialParam = param;
}

DWORD CRasDialProgressDlg::CallDial()
{
    // Without a callback the result is nonzero, so the countdown handler treats it as a dial that
    // failed to start.
    return m_pfnDial ? m_pfnDial(m_pDialParam) : static_cast<DWORD>(-1);
}

int CRasDialProgressDlg::CallHangUp()
{
    return m_pfnHangUp ? m_pfnHangUp(m_pDialParam) : -1;
}

DialUpNotify CRasDialProgressDlg::NewDialNotify()
{
    // Skips 0 when the counter wraps around, since 0 means no dial.
    if (++g_nLastDialId == 0)
        ++g_nLastDialId;
    const unsigned dialId = g_nLastDialId;
    m_nDialId = dialId;
    // Called by the service, maybe on a thread of its own: only hands the
    // report over to the user-interface thread.
    return [dialId](DWORD state, DWORD error) {
        // The report carries the dial number rather than a window pointer, so one that arrives
        // after the window has gone finds no match and is dropped.
        if (wxAppConsole* app = wxAppConsole::GetInstance())
            app->CallAfter([dialId, state, error] { DeliverDialEvent(dialId, state, error); });
    };
}

void CRasDialProgressDlg::UpdateControls()
{
    SetControlText(IDC_RAS_STATUS, FromLatin1(m_strStatus));
    SetControlText(IDC_RAS_ERROR, FromLatin1(m_strError));
}

void CRasDialProgressDlg::ShowIcon(int id)
{
    // Remembered even when the picture cannot be loaded or has no control to go to.
    m_nIconId = id;
    CLanguagePack* pack = GetLanguagePack();
    auto* icon = FindControl<wxStaticBitmap>(this, IDC_RAS_ICON);
    if (!pack || !icon)
        return;
    wxIcon image = pack->LoadIcon(id);
    if (image.IsOk())
        icon->SetIcon(image);
}

void CRasDialProgressDlg::OnRasDialEvent(DWORD state, DWORD error)
{
    m_strStatus = LoadLangString(static_cast<UINT>(RasStateTextId(state)));
    UpdateControls();
    if (error != 0) {
        // This attempt is over: whatever it still reports is not for us.
        m_nDialId = 0;
        IDialUpService* service = GetDialUpService();
        m_strError = service ? service->ErrorText(error) : CString();
        // The status line above keeps the state in which the dial failed; this line has to say
        // something even when the service has no text for the error.
        if (m_strError.IsEmpty())
            m_strError = LoadLangString(IDS_RAS_UNKNOWN_STATE);
        UpdateControls();
        CallHangUp();
        // Each failed attempt uses up one redial, so 2 redials allow three attempts in all. The
        // animation keeps running through the countdown and stops only when none are left.
        if (m_nRedialsLeft > 0) {
            m_nCountdown = m_nRedialDelay;
            --m_nRedialsLeft;
            m_countdownTimer.Start(Times().nCountdownTick);
        } else {
            m_strStatus = LoadLangString(IDS_RAS_NO_REDIAL_LEFT);
            UpdateControls();
            m_animationTimer.Stop();
            ShowIcon(IDI_RAS_FAILED);
            g_nDialIconPhase = 0;
        }
        return;
    }
    if (state == RASCS_OpenPort) {
        // Sent again on a redial; starting a running timer just restarts it.
        m_animationTimer.Start(Times().nAnimation);
        return;
    }
    // A bit test, so any state carrying the done bit ends the window, not one particular state.
    if (state & RASCS_DONE) {
        m_strStatus = LoadLangString(IDS_RAS_ENDED);
        UpdateControls();
        m_animationTimer.Stop();
        // Copied to locals because the members must not be read once Destroy has been called.
        const DialFn dial = m_pfnDial;
        void* param = m_pDialParam;
        Destroy();
        // The window is gone, so this refreshes the chooser's list.
        if (dial)
            dial(param);
    }
}

void CRasDialProgressDlg::OnRasDialStatus(const CString& text)
{
    m_strStatus = text;
    UpdateControls();
}

void CRasDialProgressDlg::OnTimer(wxTimerEvent& event)
{
    if (event.GetId() == kCountdownTimer) {
        // The number is shown before it is lowered: a delay of 3 shows 3, 2 and 1 on three ticks,
        // and the fourth tick dials.
        if (m_nCountdown > 0) {
            m_strStatus = FormatLangIntegers(LoadLangString(IDS_RAS_REDIAL_IN), {m_nCountdown});
            UpdateControls();
            --m_nCountdown;
            return;
        }
        // Stopped before dialling, or the next tick would dial again. A later failure report
        // starts it anew.
        m_countdownTimer.Stop();
        const DWORD result = CallDial();
        // A redial that cannot even start closes the window, whatever redials are left; only
        // failures reported later lead to another countdown.
        if (result != 0) {
            Destroy();
            // After this handler: the box runs a loop of its own.
            if (wxAppConsole* app = wxAppConsole::GetInstance())
                app->CallAfter([result] { ShowRasError(result); });
        }
        return;
    }
    if (event.GetId() == kAnimationTimer) {
        // The phase is a global, so it is checked before it indexes the table of six. After phase
        // 5, (5 + 1) % 6 returns to 0.
        if (g_nDialIconPhase < 0 || g_nDialIconPhase > 5)
            g_nDialIconPhase = 0;
        ShowIcon(kAnimationIcons[g_nDialIconPhase]);
        g_nDialIconPhase = (g_nDialIconPhase + 1) % 6;
    }
}

void CRasDialProgressDlg::OnCancel()
{
    m_strStatus = LoadLangString(IDS_RAS_CANCELLED);
    UpdateControls();
    // Cleared before the hang-up, so that reports it sets off cannot start a redial countdown in a
    // cancelled window. A countdown already running is stopped by PostNcDestroy.
    m_nDialId = 0;
    CallHangUp();
    Destroy();
}
