#pragma once
// What the windows every subsystem opens (message box, progress window) ask
// of the program's main frame. They know no instrument: the frame decides
// what each answer means. No host is set while no main window exists, and the
// windows then ask nothing.
class CMessageDlg;
class CProgressDlg;

class CSharedWindowHost {
public:
    virtual ~CSharedWindowHost() = default;

    // The message box is up (modeless or modal) / has gone.
    virtual void MessageDlgOpened(CMessageDlg* /*dlg*/) {}
    virtual void MessageDlgClosed(CMessageDlg* /*dlg*/) {}
    // A button of the message box in the given mode, before the box goes:
    // accepted is OK; otherwise Cancel or the single button.
    virtual void MessageDlgAnswered(int /*mode*/, bool /*accepted*/) {}
    // OK in the given mode, after the box has gone.
    virtual void MessageDlgAfterOk(int /*mode*/) {}
    // The progress window's stop button, before the window goes.
    virtual void ProgressDlgStopped(CProgressDlg* /*dlg*/) {}
    // The progress window has gone.
    virtual void ProgressDlgClosed(CProgressDlg* /*dlg*/) {}
};

// The host the shared windows talk to; nullptr when there is none.
CSharedWindowHost* GetSharedWindowHost();
void SetSharedWindowHost(CSharedWindowHost* host);
