// Closing the program while a modal box is open: every box ends first, the
// main window goes once they have returned, and the settings stay whole.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/weakref.h>

#include "AppWindowFixture.h"
#include "link/ui/CommSettingsDlg.h"
#include "platform/ui/MessageDlg.h"
#include "platform/ui/ModalRuns.h"

namespace {

// A modal box is opened and the program is closed from inside that box's own event loop.
// CloseWhileOpen queues a callback that keeps requeuing itself until the box is up, then closes
// the program by signal, window close or menu command. The test body supplies the code that opens
// the box, and afterwards checks that this code returned, that the frame was destroyed and that
// the stored settings survived.
enum class Box { Message, Question, FileChooser, ToolkitMessage, MessageOverDialog };
enum class Closing { Signal, WindowClose, ExitCommand };

struct Case {
    Box box;
    Closing closing;
};

// The arrays are indexed by enum value, so their order must follow Box and Closing: FileChooser
// (2) with Signal (0) gives "FileChooser_Signal".
std::string Name(const ::testing::TestParamInfo<Case>& info)
{
    static const char* boxes[] = {"Message", "Question", "FileChooser", "ToolkitMessage", "MessageOverDialog"};
    static const char* closings[] = {"Signal", "WindowClose", "ExitCommand"};
    return std::string(boxes[static_cast<int>(info.param.box)]) + "_" + closings[static_cast<int>(info.param.closing)];
}

class CloseDuringModal : public korvane::test::AppWindowTest, public ::testing::WithParamInterface<Case> {
protected:
    // Runs `open` (which runs a modal box) and closes the program the
    // chosen way once the box is up; false when the close never came.
    bool CloseWhileOpen(const std::function<void()>& open)
    {
        const Closing closing = GetParam().closing;
        bool asked = false;
        std::function<void()> closeOnceUp;
        const bool nested = GetParam().box == Box::MessageOverDialog;
        // The callback refers to locals of this function, so `open` must stay in its modal loop
        // until the close has been asked for.
        closeOnceUp = [&] {
            // With nested boxes the outer dialog alone already counts as a modal run, so the
            // message box is awaited too; otherwise the close could meet just one box.
            if (!IsModalRunOpen() || (nested && !MessageBoxUp())) {
                wxTheApp->CallAfter(closeOnceUp);
                return;
            }
            asked = true;
            switch (closing) {
            // The signal is delivered before raise returns. The program's own handler must be
            // installed by then, as the default action would end the test process.
            case Closing::Signal: std::raise(SIGTERM); break;
            case Closing::WindowClose: m_frame->Close(); break;
            case Closing::ExitCommand: Command(ID_APP_EXIT); break;
            }
        };
        wxTheApp->CallAfter(closeOnceUp);
        open();
        return asked;
    }

    static bool MessageBoxUp() { return FindModal<CMessageDlg>() != nullptr; }

    static int RunMessage(wxWindow* parent, int mode)
    {
        CMessageDlg box(parent);
        box.m_nMode = mode;
        box.m_strText = "\nNo converter answered.";
        return box.DoModal();
    }
};

TEST_P(CloseDuringModal, BoxesEndFirstAndTheProgramCloses)
{
    WriteProfileString("TESTS", "Before", "kept");
    // The same odd number serves as the default when reading back, so a missing value and an
    // unwritten one both fail the last check.
    WriteProfileInt("General", "Left", -12345);
    // The weak reference turns null when the frame is destroyed, while m_frame itself could not
    // show that.
    wxWeakRef<CMainFrame> frame(m_frame);
    int result = 0;
    bool returned = false;
    const bool asked = CloseWhileOpen([&] {
        switch (GetParam().box) {
        case Box::Message: result = RunMessage(m_frame, 3); break;
        case Box::Question: result = RunMessage(m_frame, 4); break;
        case Box::FileChooser: {
            wxFileDialog chooser(m_frame, "Open", m_dir, "", "*.*", wxFD_OPEN);
            result = chooser.ShowModal() == wxID_CANCEL ? IDCANCEL : IDOK;
            break;
        }
        case Box::ToolkitMessage: RunMessageBox("Couldn't load DIB", "korvane32", wxICON_INFORMATION); break;
        case Box::MessageOverDialog: {
            // The communication settings' search answer over its own window.
            CPackDialog settings;
            // Queued before DoModal, this runs in the dialog's loop and opens the message as its
            // child. The message has to return first, because `settings` is a local that its box
            // uses as parent.
            wxTheApp->CallAfter([&] { RunMessage(&settings, 3); });
            result = settings.DoModal(IDD_COMM_SETTINGS, m_frame);
            break;
        }
        }
        // Reached only if the box's call came back normally.
        returned = true;
    });
    ASSERT_TRUE(asked);
    EXPECT_TRUE(returned);
    if (GetParam().box == Box::Question) {
        // Closing the program must count as declining the question, never as agreeing to it.
        EXPECT_EQ(result, IDCANCEL);
    }
    // The window stays until the box's code has returned, then goes.
    EXPECT_TRUE(PumpUntil([&] { return !frame; }, 20000));
    EXPECT_EQ(GetMainWindow(), nullptr);
    EXPECT_FALSE(IsModalRunOpen());
    EXPECT_EQ(GetProfileString("TESTS", "Before", ""), "kept");
    EXPECT_NE(GetProfileInt("General", "Left", -12345), -12345) << "the window's place is stored on the way out";
}

// Seven of the fifteen combinations run; each box and each way of closing occurs at least once.
INSTANTIATE_TEST_SUITE_P(
    EveryBox, CloseDuringModal,
    ::testing::Values(Case{Box::Message, Closing::Signal}, Case{Box::Message, Closing::WindowClose},
                      Case{Box::Question, Closing::ExitCommand}, Case{Box::FileChooser, Closing::Signal},
                      Case{Box::ToolkitMessage, Closing::WindowClose}, Case{Box::MessageOverDialog, Closing::Signal},
                      Case{Box::MessageOverDialog, Closing::WindowClose}),
    Name);

} // namespace
