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
    template <class Step>
    int TransferLoop(int textLine, Step step);

    CBootLoader& m_loader;
    const CLanguageTable& m_texts;
    BootHost& m_host;
    bool m_bErased = false; // from the erase handshake on, the flash no longer holds whole firmware
};
