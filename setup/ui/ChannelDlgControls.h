#pragma once
// Control access the I/O channel dialogs share: reading and writing their
// edits and lists by id, applying the states their models set, and the
// one-command send every channel dialog ends with.
#include <functional>
#include <vector>

#include "platform/CString.h"
#include "platform/Types.h"

class CMainFrameState;
class CPackDialog;
class wxChoice;
class wxTextCtrl;
class wxWindow;

namespace chdlg {

wxTextCtrl* Edit(wxWindow* dlg, int id);
wxChoice* Choice(wxWindow* dlg, int id);

// An edit's text; empty when the template has no such edit.
CString EditText(wxWindow* dlg, int id);
// Reads an edit into the member; the member stays when there is no edit.
void GetText(wxWindow* dlg, int id, CString& member);
// Writes an edit only when its text differs, and without a change event:
// linked fields then cannot call each other without end.
void PutText(wxWindow* dlg, int id, const CString& text);

// A list's selection; -1 when none or no such list.
int Selection(wxWindow* dlg, int id);
// Reads a list's selection into the member; the member stays when there is no list.
void GetSelection(wxWindow* dlg, int id, int& member);
// Refills a list when its items differ, then selects the position.
void PutChoice(wxWindow* dlg, int id, const std::vector<CString>& items, int selection);
// Selects the position of a list as it is.
void PutSelection(wxWindow* dlg, int id, int selection);

// A model's control states on the window.
void EnableControl(wxWindow* dlg, int id, BOOL on);
void ShowControlAndLayout(wxWindow* dlg, int id, BOOL on);
void LimitEdit(wxWindow* dlg, int id, int length);
void LabelControl(wxWindow* dlg, int id, const CString& text);

// Queues the one command, opens the progress window over the list and
// closes the dialog; without a command the user is told and nothing goes.
// afterQueue adds to the queued job before it starts.
void SendAndClose(CPackDialog* dlg, int command, const CString& params, const CString& captionSuffix,
                  const CString& progressLine, const std::function<void(CMainFrameState&)>& afterQueue = {});

// Opens the ratio window over the dialog.
void OpenRatioInfo(wxWindow* dlg, float ct, float vt, float current, float voltage);

} // namespace chdlg
