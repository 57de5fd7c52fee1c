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
// erased and empty, or erased with the first blocks of the image.
CString FlashStateText(const CLanguageTable& texts, const CBootLoader& loader);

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
    // Abort: once the flash may be erased, the one message says what it holds.
    BootResult Abort();
    template <class Step>
    int TransferLoop(int textLine, Step step);

    CBootLoader& m_loader;
    const CLanguageTable& m_texts;
    BootHost& m_host;
};
