/*
 * Sends a kernel and then an image to an instrument over a serial port, reporting progress and
 * failures through m_host. Run takes the stages in a fixed order; a failure or an abort leaves it
 * through Fail, FailFile or Abort, whose messages depend on m_loader's progress fields.
 * TransferLoop drives the two long uploads, and BeginChange opens the steps that alter the flash,
 * so that an abort can still be taken just before them.
 */
#include "loaders/mirelo/BootDownload.h"

CString FlashStateText(const CLanguageTable& texts, const CBootLoader& loader, int blockUnderWay)
{
    if (!loader.eraseSent)
        return texts[33];
    const int done = loader.blocksDone;
    const int total = loader.blocksTotal;
    CString text;
    if (blockUnderWay > 0 && IsValidCpuType(loader.cpuType)) {
        text = texts[done == 0 ? 39 : 40] + " " + texts[41];
        text.Replace("{block}", FormatC("%d", blockUnderWay));
        // Blocks count from 1, so with a block size of 256, block 3 starts at 0x200.
        text.Replace("{at}", FormatC("0x%X", (blockUnderWay - 1) * kCpuTable[loader.cpuType].blockSize));
    } else {
        text = texts[done == 0 ? 34 : done >= total ? 38 : 35];
    }
    text.Replace("{total}", FormatC("%d", total));
    text.Replace("{done}", FormatC("%d", done));
    // doneEnd is one past the last finished byte: 0x4000 is shown as 0x3FFF.
    text.Replace("{last}", FormatC("0x%X", loader.doneEnd.load() - 1));
    return text;
}

BootResult CBootDownload::Fail(const CString& detail, int captionLine)
{
    // The general text, then what the loader knows of the cause.
    CString text = m_texts[11];
    const CString& cause = detail.IsEmpty() ? m_loader.reason : detail;
    if (!cause.IsEmpty())
        text += "\n\n" + cause;
    text += "\n\n" + FlashStateText(m_texts, m_loader);
    m_host.ShowMessage(text, m_texts[captionLine], BootIcon::Error);
    return BootResult::Failed;
}

BootResult CBootDownload::Abort()
{
    // Before the erase there is no flash state to report, so the abort stays silent.
    if (m_loader.eraseSent)
        m_host.ShowMessage(m_texts[36] + "\n\n" + FlashStateText(m_texts, m_loader), m_texts[12], BootIcon::Error);
    return BootResult::Aborted;
}

bool CBootDownload::BeginChange(const CString& told)
{
    if (told.IsEmpty())
        m_host.BeginFlashChange();
    else
        m_host.BeginToldFlashChange(told);
    // Tested after the begin call, which a question may have held up, so that its answer counts.
    // On false the step is already ended; on true the caller must end it.
    if (!m_host.AbortRequested())
        return true;
    m_host.EndFlashChange();
    return false;
}

BootResult CBootDownload::FailFile(const CString& detail)
{
    if (m_loader.eraseSent)
        return Fail(detail);
    m_host.ShowMessage(detail + "\n\nNothing was sent to the instrument.", m_texts[12], BootIcon::Error);
    return BootResult::Failed;
}

template <class Step>
int CBootDownload::TransferLoop(int textLine, Step step)
{
    // -1 differs from any real percentage, so 0% is shown on the first pass too.
    int shown = -1;
    int r = 1;
    while (r == 1) {
        int percent = shown < 0 ? 0 : shown;
        r = step(percent);
        if (percent != shown) {
            shown = percent;
            m_host.SetStatusText(FormatC("%s %d%% ...", m_texts[textLine].c_str(), percent));
            m_host.SetCaption(FormatC("   %d%%", percent));
            m_host.SetProgress(percent);
            // Paid only when the percentage changes: a steady rise from 0 to 100 costs 101 pauses,
            // about two seconds.
            m_loader.Sleep(20);
        }
        m_loader.Sleep(1);
        // A transfer that has just ended whole is not stopped after the fact.
        if (r == 1 && m_host.AbortRequested())
            return kStopped;
    }
    return r;
}

BootResult CBootDownload::Run(const BootParams& p)
{
    m_loader.cpuType = p.cpuType;
    m_loader.baud = p.baud;
    m_loader.portName = p.portName;
    m_loader.reason.Empty();
    // Cleared before the first check, since FailFile and Abort choose their message by it and an
    // earlier run may have set it.
    m_loader.eraseSent = false;
    if (!IsValidCpuType(p.cpuType))
        return FailFile(FormatC("CPU_TYPE %d is not a known CPU type (0 to %d).", p.cpuType, kCpuTypeCount - 1));
    // The handshake erases the flash: both files must read before anything
    // is sent. Each is read once: what is sent is what was checked, even
    // when a file is replaced during the transfer.
    const int kernelSize = m_loader.LoadKernel(p.kernelPath);
    if (kernelSize == 0)
        return FailFile(m_loader.reason);
    const int imageSize = m_loader.LoadImage(p.imagePath);
    if (imageSize == 0)
        return FailFile(m_loader.reason);

    m_host.SetProgress(0);
    m_host.SetStatusText(m_texts[10]);
    if (!m_loader.OpenPort())
        return Fail();
    if (m_host.AbortRequested())
        return Abort();
    m_loader.port.SetDtr(TRUE);
    m_loader.Sleep(1000);

    m_host.SetStatusText(m_texts[14]);
    if (!m_loader.SyncBitRate())
        return Fail();
    if (m_host.AbortRequested())
        return Abort();

    m_host.SetStatusText(m_texts[15]);
    if (m_host.AbortRequested())
        return Abort();

    m_host.SetStatusText(m_texts[16]);
    m_loader.HandshakePause();
    // Up to the 0x55 nothing is erased: a question asked before it holds it
    // back, and its OK stops with the flash as it was.
    if (!BeginChange())
        return Abort();
    const BOOL sent = m_loader.SendHandshake();
    m_host.EndFlashChange();
    // The answer is awaited after the step has ended, so it does not hold back a question; if
    // sending failed it is not awaited at all.
    if (!sent || !m_loader.HandshakeAnswer())
        return Fail();
    if (m_host.AbortRequested())
        return Abort();

    m_host.SetStatusText(m_texts[17]);
    int dummy = 0;
    // Phase 0 must return 1 before phases 1 and 2 follow. TransferLoop repeats phase 2 until it
    // returns something other than 1, and 0 then means done.
    if (m_loader.UploadKernel(kernelSize, 0, dummy) != 1)
        return Fail();
    if (m_host.AbortRequested())
        return Abort();
    m_loader.UploadKernel(kernelSize, 1, dummy);
    m_host.SetProgress(0);
    int r = TransferLoop(17, [&](int& percent) { return m_loader.UploadKernel(kernelSize, 2, percent); });
    // Cleared before the result is looked at, so no outcome leaves a percentage in the caption.
    m_host.SetCaption(CString());
    if (r == kStopped)
        return Abort();
    // The empty detail makes Fail show m_loader.reason; -10 only selects another caption.
    if (r != 0)
        return Fail(CString(), r == -10 ? 31 : 12);

    m_host.SetProgress(0);
    m_loader.Sleep(1000);
    if (m_host.AbortRequested())
        return Abort();

    m_host.SetStatusText(m_texts[18]);
    if (m_host.AbortRequested())
        return Abort();

    m_loader.WriteImage(imageSize, 0, dummy);
    m_host.SetStatusText(m_texts[19]);
    m_host.SetProgress(0);
    // Each WriteImage call in this loop is bracketed on its own, so a stop falls between two
    // calls. BeginChange has already ended the step when it returns false, so kStopped leaves
    // nothing open.
    r = TransferLoop(19, [&](int& percent) {
        // Told beforehand: a question is not kept waiting for a block's answer.
        if (!BeginChange(FlashStateText(m_texts, m_loader, m_loader.BlockToSend(imageSize))))
            return kStopped;
        const int step = m_loader.WriteImage(imageSize, 1, percent);
        m_host.EndFlashChange();
        return step;
    });
    m_host.SetCaption(CString());
    if (r == kStopped)
        return Abort();
    if (r != 0)
        return Fail(CString(), r == -2 ? 32 : 12);
    return BootResult::Success;
}
