#pragma once
// A language pack: the archive (zip, ".xrs") that holds every text, dialog
// template, menu, accelerator table and image of one language, all by the
// numeric ids the program uses. One pack is current at a time.
//
// Pack contents (file names inside the archive, any folder):
//   strings.txt, strings-*.txt  UTF-8 lines "id<TAB>text"; escapes \n \t \\;
//                               blank lines and lines starting with '#' are skipped
//   *.xrc                       wxWidgets XML resources; numeric object names are
//                               the numeric ids (dialog "1546", control "1079",
//                               menu bar "3", menu item "32774")
//   accel-<id>.txt              accelerator table <id>: lines "Ctrl+K<TAB>32774"
//   bitmap-<id>.png|bmp         bitmap <id>
//   icon-<id>.png               icon <id>
// Ids are decimal, 0..65535. A pack without a string table is refused.
// Images are set by code; XRC files do not refer to image files.
// Everything here runs on the UI thread.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <wx/accel.h>
#include <wx/bitmap.h>
#include <wx/dialog.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/string.h>

#include "platform/CString.h"
#include "platform/Types.h"

class wxXmlResource;

class CLanguagePack {
public:
    ~CLanguagePack();
    CLanguagePack(const CLanguagePack&) = delete;
    CLanguagePack& operator=(const CLanguagePack&) = delete;

    // Opens and checks a pack. nullptr, with the reason in *error, when the file
    // cannot be read or any part of it is malformed.
    static std::unique_ptr<CLanguagePack> Load(const wxString& path, wxString* error);

    const wxString& GetPath() const { return m_path; }

    // UTF-8 text of a string id; empty when the pack has none.
    wxString LoadStringW(UINT id) const;
    bool HasString(UINT id) const;
    // The table in the byte form of headless code (Latin-1, '?' for the rest).
    std::map<UINT, CString> GetLatin1Table() const;

    // Builds template <templateId> into dlg (an object of any wxDialog class,
    // not yet created). Control 1 becomes the affirmative button, control 2
    // the escape button, as IDOK/IDCANCEL on Windows. False when the template
    // is missing or cannot be built; the reason goes to *error.
    bool CreateDialog(wxDialog* dlg, wxWindow* parent, int templateId, wxString* error = nullptr);

    // Menu bar or popup menu <id> with the command ids as item ids; nullptr
    // when missing. The caller owns the result.
    wxMenuBar* LoadMenuBar(int id);
    wxMenu* LoadMenu(int id);

    // Accelerator table <id>; *found tells whether the pack has it.
    wxAcceleratorTable LoadAccelerators(int id, bool* found = nullptr) const;

    // Invalid (IsOk() false) when the pack has no such image.
    wxIcon LoadIcon(int id) const;
    wxBitmap LoadBitmap(int id) const;

    // The pack's own resource set, e.g. to add handlers for custom controls.
    // Packs read from the same bytes share it.
    wxXmlResource& GetXmlResource();

private:
    struct Contents;
    CLanguagePack();
    bool ReadArchive(wxString* error);
    bool ParseArchive(const std::string& bytes, wxString* error);
    bool AddFile(const std::string& name, const std::string& data, wxString* error);
    bool ParseStrings(const std::string& name, const std::string& data, wxString* error);
    bool ParseAccelerators(int id, const std::string& name, const std::string& data, wxString* error);
    bool AddXrc(const std::string& name, const std::string& data, wxString* error);
    bool AddImage(const std::string& key, const std::string& name, const std::string& data, wxString* error);
    // Parses the resource files given (by index) into the resource set, with
    // the files their object_refs need; the reason of a failure in *error.
    bool LoadXrcFiles(const std::vector<size_t>& files, wxString* error);
    bool LoadAllXrc(wxString* error);
    // Parses the files that hold a top-level object of that name.
    bool LoadXrcObject(const wxString& name, wxString* error);
    wxBitmap GetImage(const std::string& key) const;

    wxString m_path;
    // What the archive holds, parsed. A pack read from the same bytes while
    // another is still held shares it: parsing the templates is most of the
    // cost of a load.
    std::shared_ptr<Contents> m_c;
    mutable std::map<std::string, wxBitmap> m_bitmapCache;
};

// The current pack (nullptr before the first one). Setting a pack makes it
// current, pushes its strings into the headless table of LoadLangString and
// frees the previous pack; nullptr empties both. Windows already built from
// the previous pack keep their texts. Returns the new current pack.
CLanguagePack* GetLanguagePack();
CLanguagePack* SetLanguagePack(std::unique_ptr<CLanguagePack> pack);

// UTF-8 text of a string id from the current pack; without a pack, the
// headless table (tests fill it with SetLangString) read as Latin-1.
wxString LoadLangStringW(UINT id);

// Enter and Esc as on Windows: control 1 (IDOK) is the affirmative button and
// the default one unless the template names another, control 2 (IDCANCEL) the
// escape button. CreateDialog applies it; dialogs built otherwise may call it.
void ApplyDialogIdConventions(wxDialog* dlg);

// Control <id> among the descendants of dlg, not looking into other top-level
// windows (owned dialogs), so equal ids of different templates never mix.
wxWindow* FindControlWindow(wxWindow* dlg, int id);
template <class T = wxWindow>
T* FindControl(wxWindow* dlg, int id)
{
    return dynamic_cast<T*>(FindControlWindow(dlg, id));
}

// Command ids of the packs run up to 65535, as on Windows; wx checks menu item
// ids against 32767 for the sake of its Windows port only and would report
// every such item. Installs (once) a wx assert handler that drops exactly that
// report and passes every other one on to the handler it replaces. Loading a
// pack calls it; a handler the program installs later must do the same.
void AllowWindowsCommandIds();

// Latin-1 bytes of UTF-8 text; characters beyond Latin-1 become '?'.
// Malformed sequences also become '?'.
std::string Utf8ToLatin1(const std::string& utf8);
