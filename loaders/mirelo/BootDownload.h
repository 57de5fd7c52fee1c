#pragma once
// One download of the boot-mode loader, from the file checks to the last block.
#include "loaders/mirelo/BootLoader.h"
#include "loaders/mirelo/LanguageTable.h"

enum class BootIcon { Error, Information };

// What the download needs of its window; the dialog marshals each call.
class BootHost {
public:
    virtual ~BootHost() = default;
    virtual void SetStatusText(const CString& text) = 0;
    virtual void SetProgress(int percent) = 0;
    // The caption shows the percentage while a transfer runs; empty: the title.
    virtual void SetCaption(const CString& text) = 0;
    virtual void ShowMessage(const CString& text, const CString& caption, BootIcon icon) = 0;
    virtual bool AbortRequested() = 0;
    // The flash changes only between a Begin and EndFlashChange. Each Begin
    // waits while the abort question is open. The handshake's 0x55 is short:
    // a question asked meanwhile waits for its end. A block waits seconds for
    // its answer: a question asked meanwhile is shown at once and says told.
    virtual void BeginFlashChange() {}
    virtual void BeginToldFlashChange(const CString&) {}
    virtual void EndFlashChange() {}
};

struct BootParams {
    CString portName;
    int baud = 9600;
    int cpuType = 0;
    CString kernelPath;
    CString imagePath;
};

enum class BootResult { Success, Failed, Aborted };

// What the instrument's flash holds now, in the table's words: not erased,
// erased and empty, or erased with the first blocks of the image; and
// perhaps the block under way (1-based, 0: none), sent and not yet answered.
CString FlashStateText(const CLanguageTable& texts, const CBootLoader& loader, int blockUnderWay = 0);

class CBootDownload {
public:
    CBootDownload(CBootLoader& loader, const CLanguageTable& texts, BootHost& host)
        : m_loader(loader), m_texts(texts), m_host(host)
    {
    }
    BootResult Run(const BootParams& params);

private:
    BootResult Fail(const CString& detail = CString(), int captionLine = 12);
    // A file that cannot be used: nothing was sent, so no word of the target.
    BootResult FailFile(const CString& detail);
    // A safe point before the flash changes (told: see BootHost): false when
    // the download is to stop here, with nothing changed.
    bool BeginChange(const CString& told = CString());
    // Abort: once the flash may be erased, the one message says what it holds.
    BootResult Abort();
    // A transfer's result when Abort stopped it (its steps give 1, 0 or less).
    static constexpr int kStopped = 2;
    template <class Step>
    int TransferLoop(int textLine, Step step);

    CBootLoader& m_loader;
    const CLanguageTable& m_texts;
    BootHost& m_host;
};
