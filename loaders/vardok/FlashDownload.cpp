#include "loaders/vardok/FlashDownload.h"

#include <fstream>

const char* const kFlashTypeNames[5] = {
    " ",
    "AMD Am29F400",
    "SGS Thomson M29F400 (OLD)",
    "SGS Thomson M29F400 (NEW)",
    "HYUNDAI HY29F400",
};

void CFlashDownload::Progress(int textLine, DWORD address)
{
    int percent = address >= kFlashBytes ? 100 : PercentOf(address) + 1;
    m_host.SetStatusText(FormatC(" %s %d%s", m_texts[textLine].c_str(), percent, "%"));
    m_host.SetProgress(percent);
}

CString CFlashDownload::LinkFailure(const CString& cause) const
{
    CString text = m_texts[16];
    const CString port = m_link.PortProblem();
    text.TrimRight();
    text += "\n\n";
    text += port.IsEmpty() ? cause : port;
    return text;
}

namespace {

// Once the erase has begun the chip holds no whole firmware until a
// download ends well.
CString PartlyProgrammed(CString text)
{
    text.TrimRight();
    return text + "\n\nThe flash memory was erased and is now only partly programmed: start the download again "
                  "before using the instrument.";
}

} // namespace

// A port access failed: whatever the target seemed to answer since is no answer.
FlashResult CFlashDownload::PortFailed(bool erased)
{
    const CString failure = LinkFailure(m_link.PortFault());
    m_host.ShowMessage(erased ? PartlyProgrammed(failure) : failure, "ERROR", BoxIcon::Error);
    return FlashResult::Failed;
}

FlashResult CFlashDownload::Run(const FlashDownloadParams& p)
{
    if (p.row <= 0 || p.row > 4) {
        m_host.ShowMessage(m_texts[19], m_texts[38], BoxIcon::Exclamation);
        return FlashResult::Failed;
    }
    if (p.mapPath.IsEmpty()) {
        m_host.ShowMessage(m_texts[18], m_texts[38], BoxIcon::Exclamation);
        return FlashResult::Failed;
    }
    // The erase cannot be undone: read and check the map before the chip is touched.
    if (!m_link.ReadMemoryMap(p.mapPath)) {
        m_host.ShowMessage(m_link.text, "ERROR", BoxIcon::Error);
        return FlashResult::Failed;
    }


    m_link.ResetFlash();
    m_link.Sleep(1000);

    m_host.SetStatusText(m_texts[25]);
    if (!m_link.ReadChipSelectFile(p.chipSelectPath)) {
        std::ifstream probe(p.chipSelectPath.str());
        m_host.ShowMessage(LinkFailure(probe ? "The target on " + m_link.PortName() +
                                                   " did not take the chip-select settings of " + p.chipSelectPath +
                                                   " (" + m_link.text + ")"
                                             : "The chip-select file " + p.chipSelectPath +
                                                   " cannot be opened: it must lie beside vardok.ini."),
                           "ERROR", BoxIcon::Error);
        return FlashResult::Failed;
    }

    int row = p.row;
    m_nDetectedRow = 0;
    if (p.detect) {
        // The type in the list may have been found on another port.
        m_host.SetStatusText(m_texts[27]);
        const int found = m_link.IdentifyFlash();
        if (found < 0) {
            m_host.ShowMessage(LinkFailure("The target on " + m_link.PortName() +
                                           " did not answer the flash identification: nothing was erased or written."),
                               "ERROR", BoxIcon::Error);
            return FlashResult::Failed;
        }
        if (found == 0) {
            m_host.ShowMessage("The flash chip on " + m_link.PortName() +
                                   " answered no known maker code: nothing was erased or written.",
                               "ERROR", BoxIcon::Error);
            return FlashResult::Failed;
        }
        row = m_nDetectedRow = found;
    }
    m_link.addrStyle = row == 2 ? 0 : 1;
    bool writeCheck = p.writeCheck || row == 3;

    m_host.SetStatusText(m_texts[26]);
    if (!m_link.EraseChip()) {
        const CString failure = LinkFailure("The target on " + m_link.PortName() +
                                            " did not take the erase command: is the cable connected and the target "
                                            "powered?");
        // Through a port that is not open no command went out: the chip is as it was.
        m_host.ShowMessage(m_link.IsPortOpen() ? PartlyProgrammed(failure) : failure, "ERROR", BoxIcon::Error);
        return FlashResult::Failed;
    }
    m_link.Sleep(5000);
    m_host.SetStatusText(" ");

    if (p.eraseCheck) {
        for (DWORD a = 0; a < kFlashBytes; a += 2) {
            if (m_host.StopRequested())
                return FlashResult::Stopped;
            if (m_host.AbortRequested())
                return FlashResult::Failed;
            if (a % 0x800 == 0)
                Progress(30, a);
            if (a % 0x80 == 0)
                m_link.Sleep(1);
            DWORD w = m_link.ReadMemoryWord(a, TRUE);
            if (!m_link.PortFault().IsEmpty())
                return PortFailed(true);
            if (w != 0xFFFF) {
                m_host.ShowMessage(PartlyProgrammed(FormatC("%s %x!", m_texts[14].c_str(), a)), "ERROR",
                                   BoxIcon::Error);
                return FlashResult::Failed;
            }
        }
    }

    m_link.ReadMemoryWord(0, TRUE);
    m_host.SetProgress(0);

    int retries = 0;
    for (DWORD a = 0; a < kFlashBytes;) {
        WORD w = m_link.MapWord(a);
        if (w == 0xFFFF) {
            a += 2;
            continue;
        }
        if (!m_link.ProgramWord(a, w)) {
            m_host.ShowMessage(PartlyProgrammed(LinkFailure(FormatC(
                                   "The target on %s did not take the word at address %x.", m_link.PortName().c_str(), a))),
                               "ERROR", BoxIcon::Error);
            return FlashResult::Failed;
        }
        if (m_host.StopRequested())
            return FlashResult::Stopped;
        if (m_host.AbortRequested())
            return FlashResult::Failed;
        if (writeCheck) {
            DWORD back = m_link.ReadMemoryWord(a, TRUE);
            if (!m_link.PortFault().IsEmpty())
                return PortFailed(true);
            // A failed read (0xFFFFFF) or an error answer never matches.
            if (back <= 0xFFFF && back == w) {
                retries = 0;
            } else if (retries < 5) {
                ++retries;
                continue;
            } else {
                m_host.ShowMessage(PartlyProgrammed(FormatC("%s: %x!", m_texts[15].c_str(), a)), "ERROR",
                                   BoxIcon::Error);
                return FlashResult::Failed;
            }
        }
        if (a % 0x800 == 0)
            Progress(31, a);
        if (a % 0x80 == 0)
            m_link.Sleep(1);
        a += 2;
    }

    // Updated only when every access of the download reached the port.
    if (!m_link.PortFault().IsEmpty() || !m_link.IsPortOpen())
        return PortFailed(true);
    Progress(31, kFlashBytes);
    m_link.Sleep(140);
    m_host.ShowMessage(m_texts[20], "VARDOK", BoxIcon::Exclamation);
    return FlashResult::Success;
}
