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

CString FlashStateText(const CVardokTexts& texts, const FlashState& state)
{
    const int done = state.done;
    const int total = state.total;
    // An erase cut short holds nothing sure; a chip with every word in says
    // so, not "only".
    const int line = !state.eraseWhole ? 40 : done == 0 ? 33 : done >= total ? 39 : 34;
    CString text = texts[line];
    text.TrimRight();
    text.Replace("{total}", FormatC("%d", total));
    text.Replace("{done}", FormatC("%d", done));
    text.Replace("{last}", FormatC("0x%x", static_cast<unsigned>(state.last.load())));
    return text;
}

// Once the erase has begun the chip holds no whole firmware until a
// download ends well.
CString CFlashDownload::WithFlashState(CString text) const
{
    if (!m_state.erased)
        return text;
    text.TrimRight();
    return text + "\n\n" + FlashStateText(m_texts, m_state);
}

// A port access failed: whatever the target seemed to answer since is no answer.
FlashResult CFlashDownload::PortFailed()
{
    m_host.ShowMessage(WithFlashState(LinkFailure(m_link.PortFault())), "ERROR", BoxIcon::Error);
    return FlashResult::Failed;
}

FlashResult CFlashDownload::Aborted()
{
    if (m_state.erased) {
        CString stopped = m_texts[35];
        stopped.TrimRight();
        m_host.ShowMessage(WithFlashState(stopped), m_texts[38], BoxIcon::Exclamation);
    }
    return FlashResult::Failed;
}

// Exit: the window goes once the worker ends, and not before it said what
// the flash holds.
FlashResult CFlashDownload::Stopped()
{
    Aborted();
    return FlashResult::Stopped;
}

CFlashDownload::Go CFlashDownload::SafePoint(bool change)
{
    if (change)
        m_host.BeginFlashChange();
    else
        m_host.WaitForAnswer();
    const Go go = m_host.StopRequested() ? Go::Stop : m_host.AbortRequested() ? Go::Abort : Go::On;
    if (change && go != Go::On)
        m_host.EndFlashChange();
    return go;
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
    m_state.erased = false;
    m_state.eraseWhole = false;
    m_state.done = 0;
    m_state.last = 0;
    m_state.total = 0;
    if (!m_link.ReadMemoryMap(p.mapPath)) {
        m_host.ShowMessage(m_link.text, "ERROR", BoxIcon::Error);
        return FlashResult::Failed;
    }
    int total = 0;
    for (DWORD a = 0; a < kFlashBytes; a += 2)
        total += m_link.MapWord(a) != 0xFFFF;
    m_state.total = total;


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

    // Up to here nothing was erased: a stop asked for meanwhile ends quietly,
    // as its question said the flash is as it was.
    if (const Go go = SafePoint(true); go != Go::On)
        return StopAt(go);
    m_host.SetStatusText(m_texts[26]);
    // Through a port that is not open no command goes out: the chip stays as
    // it was. Through an open one the erase may begin, whatever fails after;
    // it is whole only when every access of it reached the chip.
    m_state.erased = m_link.IsPortOpen() != FALSE;
    const BOOL eraseTaken = m_link.EraseChip();
    m_state.eraseWhole = m_state.erased && eraseTaken && m_link.PortFault().IsEmpty();
    m_host.EndFlashChange();
    if (!eraseTaken) {
        const CString failure = LinkFailure("The target on " + m_link.PortName() +
                                            " did not take the erase command: is the cable connected and the target "
                                            "powered?");
        m_host.ShowMessage(WithFlashState(failure), "ERROR", BoxIcon::Error);
        return FlashResult::Failed;
    }
    if (!m_link.PortFault().IsEmpty())
        return PortFailed();
    m_link.Sleep(5000);
    m_host.SetStatusText(" ");

    if (p.eraseCheck) {
        for (DWORD a = 0; a < kFlashBytes; a += 2) {
            if (const Go go = SafePoint(false); go != Go::On)
                return StopAt(go);
            if (a % 0x800 == 0)
                Progress(30, a);
            if (a % 0x80 == 0)
                m_link.Sleep(1);
            DWORD w = m_link.ReadMemoryWord(a, TRUE);
            if (!m_link.PortFault().IsEmpty())
                return PortFailed();
            if (w != 0xFFFF) {
                m_host.ShowMessage(WithFlashState(FormatC("%s %x!", m_texts[14].c_str(), a)), "ERROR",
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
        // Asked before the word goes out: the flash then holds exactly the
        // words counted so far.
        if (const Go go = SafePoint(true); go != Go::On)
            return StopAt(go);
        const BOOL programmed = m_link.ProgramWord(a, w);
        // A failed read (0xFFFFFF) or an error answer never matches.
        const DWORD back = programmed && writeCheck ? m_link.ReadMemoryWord(a, TRUE) : 0;
        const bool right = !writeCheck || (back <= 0xFFFF && back == w);
        // A failed access after the word went out leaves it in doubt.
        const bool portFailed = !m_link.PortFault().IsEmpty();
        if (programmed && right && !portFailed) {
            m_state.last = a;
            m_state.done = m_state.done + 1;
        }
        m_host.EndFlashChange();
        if (!programmed) {
            m_host.ShowMessage(WithFlashState(LinkFailure(FormatC(
                                   "The target on %s did not take the word at address %x.", m_link.PortName().c_str(), a))),
                               "ERROR", BoxIcon::Error);
            return FlashResult::Failed;
        }
        if (portFailed)
            return PortFailed();
        if (!right) {
            if (retries < 5) {
                ++retries;
                continue;
            }
            m_host.ShowMessage(WithFlashState(FormatC("%s: %x!", m_texts[15].c_str(), a)), "ERROR", BoxIcon::Error);
            return FlashResult::Failed;
        }
        retries = 0;
        if (a % 0x800 == 0)
            Progress(31, a);
        if (a % 0x80 == 0)
            m_link.Sleep(1);
        a += 2;
    }

    // Updated only when every access of the download reached the port.
    if (!m_link.PortFault().IsEmpty() || !m_link.IsPortOpen())
        return PortFailed();
    Progress(31, kFlashBytes);
    m_link.Sleep(140);
    // Every word is in: a question now says so, and a stop confirmed at it
    // still ends as a stop.
    if (const Go go = SafePoint(false); go != Go::On)
        return StopAt(go);
    m_host.ShowMessage(m_texts[20], "VARDOK", BoxIcon::Exclamation);
    return FlashResult::Success;
}
