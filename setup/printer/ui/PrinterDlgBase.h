#pragma once
// What the printer setup dialogs share: the data exchange with their
// controls (a control is rewritten only when its text differs, so linked
// fields settle), the start/stop window fields with their filters and "Now"
// buttons, and the end of an OK that sends a job.
#include <vector>

#include "platform/ui/PackDialog.h"
#include "setup/printer/PrinterSetup.h"

class wxChoice;

class CPrinterDlgBase : public CPackDialog {
public:
    // Builds the template as a modeless dialog over the parent; FALSE when
    // the pack lacks it.
    bool Create(int templateId, wxWindow* parent);

protected:
    // Edit, static or editable combo text.
    void ExchangeText(int id, CString& text, bool save);
    // A combo whose text is exchanged: the first item that begins with the
    // stored text is selected, or the text is taken as it is.
    void ExchangeComboText(int id, CString& text, bool save);
    // Item index of a list (-1 for none).
    void ExchangeIndex(int id, int& index, bool save);
    // Index of the checked radio button of the group starting at firstId.
    void ExchangeRadio(int firstId, int count, int& index, bool save);
    void EnableControl(int id, bool enable);
    wxChoice* Choice(int id);

    // The start/stop window: 1157..1168, time 1034, radios 1032/1033.
    void ExchangeWindow(bool save);
    void EnableDateTimeControls();
    void BindWindowControls();
    void OnChangeDateTimeField(int controlId);
    void OnRadioContinous();
    void OnStartNow();
    void OnStopNow();
    // Time source of the "Now" buttons (local time); tests may replace it.
    virtual CTime Now() const;

    // Sends the job: the progress dialog (progress text 60119) goes over this
    // dialog's parent, which stays disabled until the job ends, and this
    // window goes. FALSE (dialog left open) when the job could not be queued.
    bool SendJob(const std::vector<PrinterStep>& steps);
    void OnCancel() override;

    PrintWindow m_window;
    bool m_bTimeIsCombo = true;
};
