#pragma once
// The download sequence of the flash client: map check, chip select, erase,
// erase check, programming with write check, progress and messages.
#include <atomic>

#include "loaders/vardok/BdmLink.h"
#include "loaders/vardok/VardokTexts.h"

// Message-box icons of the sequence.
enum class BoxIcon { Error, Exclamation };

// What the sequence needs of its window; the dialog marshals each call to
// its own thread and waits for it.
class FlashHost {
public:
    virtual ~FlashHost() = default;
    virtual void SetStatusText(const CString& text) = 0;
    virtual void SetProgress(int percent) = 0;
    virtual void ShowMessage(const CString& text, const CString& caption, BoxIcon icon) = 0;
    // Exit was confirmed: the worker ends at once.
    virtual bool StopRequested() = 0;
    // Abort of the running download was confirmed.
    virtual bool AbortRequested() = 0;
    // A safe point, nothing under way: the worker waits here while a stop
    // question is open.
    virtual void WaitForAnswer() {}
    // The flash changes only between these two (the erase, one word): the
    // first waits while a stop question is open, and no question is shown
    // until the second.
    virtual void BeginFlashChange() {}
    virtual void EndFlashChange() {}
};

struct FlashDownloadParams {
    int row = 0;             // row of the flash-type list
    CString mapPath;
    CString chipSelectPath;
    bool eraseCheck = false;
    bool writeCheck = false;
    // Identify the chip on the chosen port before anything is erased, and
    // program it as the type it answers.
    bool detect = false;
};

enum class FlashResult {
    Success,
    Failed,   // a message was shown (or the download was aborted)
    Stopped,  // the worker must end now
};

// What the flash holds while a download runs and after it stopped; the
// window reads it (for its questions) while the worker writes it.
struct FlashState {
    std::atomic<bool> erased{false};  // the erase command may have reached the chip
    std::atomic<bool> eraseWhole{false};  // and the chip took all of it
    std::atomic<int> total{0};        // words of the map to program (not 0xFFFF)
    std::atomic<int> done{0};         // programmed, in address order from the first
    std::atomic<DWORD> last{0};       // byte address of the last word programmed
};

// What the flash holds once the erase has begun: "The flash memory was
// erased and holds ..." (texts 33, 34 and 39), or that it may be partly
// erased (text 40).
CString FlashStateText(const CVardokTexts& texts, const FlashState& state);

// Flash-type rows as the list shows them.
extern const char* const kFlashTypeNames[5];

class CFlashDownload {
public:
    // state: where the download keeps what the flash holds (its own when null).
    CFlashDownload(CBdmLink& link, const CVardokTexts& texts, FlashHost& host, FlashState* state = nullptr)
        : m_link(link), m_texts(texts), m_host(host), m_state(state ? *state : m_ownState)
    {
    }

    FlashResult Run(const FlashDownloadParams& params);
    // The row the chip answered when the download identified it, else 0.
    int DetectedRow() const { return m_nDetectedRow; }

    // Percentage of a byte address, as the bar shows it less one.
    static int PercentOf(DWORD address) { return static_cast<int>((static_cast<unsigned long long>(address) * 100) >> 19); }

private:
    void Progress(int textLine, DWORD address);
    // Text 16 and what stands behind it: the port, the file or the target.
    CString LinkFailure(const CString& cause) const;
    FlashResult PortFailed();
    // After the erase every stop says what the flash holds.
    CString WithFlashState(CString text) const;
    FlashResult Aborted();
    FlashResult Stopped();
    enum class Go { On, Stop, Abort };
    // A safe point: waits while a stop question is open, then what its
    // answer asked. With change, the flash step that follows is under way
    // from here when the answer is Go::On.
    Go SafePoint(bool change);
    FlashResult StopAt(Go go) { return go == Go::Stop ? Stopped() : Aborted(); }

    CBdmLink& m_link;
    const CVardokTexts& m_texts;
    FlashHost& m_host;
    int m_nDetectedRow = 0;
    FlashState m_ownState;
    FlashState& m_state;
};
