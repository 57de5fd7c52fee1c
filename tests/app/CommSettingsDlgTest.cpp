// The communication settings dialog in a real window, against a fake
// Ethernet-to-serial converter on 127.0.0.1.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <wx/choice.h>
#include <wx/textctrl.h>

#include "AppWindowFixture.h"
#include "app/FrameRules.h"
#include "link/FakeAdapter.h"
#include "link/LinkGlobals.h"
#include "link/net/NetConverter.h"
#include "link/ui/CommSettingsDlg.h"
#include "platform/LangStrings.h"
#include "platform/ui/LanguagePack.h"

using korvane::test::FakeAdapter;

namespace {

const uint8_t kFixedMac[6] = {0x00, 0x20, 0x4A, 0x00, 0x41, 0x05};
const uint8_t kOtherMac[6] = {0x00, 0x20, 0x4A, 0x00, 0x12, 0x34};

// A FIND reply of a converter at the address with the serial settings given.
std::string Reply(const uint8_t mac[6], DWORD address, int rate, int parity, const char* name = "LINE 4")
{
    AdapterRecord record;
    const std::string block = FakeAdapter::Block("FIND", mac, 99, name);
    std::memcpy(record.abReply, block.data(), block.size());
    record.nReplyLength = 99;
    AdapterSettings s;
    CAdapterFinder::DecodeSettings(record, s);
    s.dwIpAddress = address;
    s.dwNetmask = 0xFFFFFF00;
    s.nPort1 = 3000;
    s.byBaudIndex = BYTE(rate);
    s.byParity = BYTE(parity);
    s.byDataBitsIndex = 0;
    s.byStopBitsIndex = 0;
    s.nVersion = 0x105;
    CAdapterFinder::EncodeSettings(s, record);
    std::string bytes(reinterpret_cast<const char*>(record.abReply), 99);
    bytes.replace(0, 4, "FIND");
    return bytes;
}

AdapterSettings Decoded(const std::string& bytes)
{
    AdapterRecord r;
    std::memcpy(r.abReply, bytes.data(), std::min<size_t>(bytes.size(), sizeof r.abReply));
    r.nReplyLength = static_cast<int>(bytes.size());
    AdapterSettings s;
    CAdapterFinder::DecodeSettings(r, s);
    return s;
}

class CommSettingsDialog : public korvane::test::AppWindowTest {
protected:
    void SetUp() override
    {
        AppWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_savedBox = CCommSettingsDlg::MessageBox();
        CCommSettingsDlg::MessageBox() = [this](const CString& text, BOOL question, wxWindow*) {
            m_messages.push_back(text);
            return question ? m_nAnswer : IDOK;
        };
        CCommSettingsDlg::Times() = CommSettingsTimes {20, 1, 50, 50, 1, 50, 50};
    }
    void TearDown() override
    {
        if (m_savedBox)
            CCommSettingsDlg::MessageBox() = m_savedBox;
        CCommSettingsDlg::Times() = CommSettingsTimes {};
        AppWindowTest::TearDown();
    }

    CCommSettingsDlg* Open()
    {
        Command(ID_COMM_SETTINGS);
        CCommSettingsDlg* dlg = m_frame->m_pCommSettingsDlg;
        if (dlg) {
            dlg->m_finder.SetBroadcastAddress("127.0.0.1");
            dlg->m_finder.SetPorts(0, m_fake.UdpPort(), m_fake.TcpPort());
            dlg->m_finder.SetTimeout(400);
        }
        return dlg;
    }
    // Runs a search and waits until the list is filled.
    void Search(CCommSettingsDlg* dlg, unsigned expected)
    {
        dlg->OnSearch();
        EXPECT_TRUE(PumpUntil([&] { return List(dlg)->GetCount() == expected; }, 5000));
        Pump(50);
    }
    static wxChoice* List(wxWindow* dlg) { return FindControl<wxChoice>(dlg, IDC_COMM_CONVERTERS); }
    static wxChoice* Combo(wxWindow* dlg, int id) { return FindControl<wxChoice>(dlg, id); }
    static void SetText(wxWindow* dlg, int id, const wxString& text)
    {
        FindControl<wxTextCtrl>(dlg, id)->ChangeValue(text);
    }
    std::vector<std::string> Requests(const std::string& tag) const
    {
        std::vector<std::string> out;
        for (const std::string& r : m_fake.Requests())
            if (r.compare(0, tag.size(), tag) == 0)
                out.push_back(r);
        return out;
    }

    FakeAdapter m_fake;
    std::vector<CString> m_messages;
    int m_nAnswer = IDOK;
    std::function<int(const CString&, BOOL, wxWindow*)> m_savedBox;
};

TEST_F(CommSettingsDialog, SearchListsTheConvertersWithTheirSerialChoices)
{
    m_fake.SetReplies("FIND", {{Reply(kFixedMac, 0x7F000001, 7, 0)}, {Reply(kOtherMac, 0x7F000002, 3, 1)}});
    CCommSettingsDlg* dlg = Open();
    ASSERT_NE(dlg, nullptr);
    EXPECT_FALSE(m_frame->IsEnabled());
    EXPECT_FALSE(FindControlWindow(dlg, IDC_COMM_WRITE)->IsEnabled());
    Search(dlg, 2);
    ASSERT_EQ(Requests("FIND").size(), 1u);
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(List(dlg)->GetString(0), "00:20:4A:00:41:05");
    EXPECT_EQ(List(dlg)->GetString(1), "00:20:4A:00:12:34");

    // A converter whose MAC ends in 41:00..42:FF: every rate, serial side fixed.
    EXPECT_EQ(List(dlg)->GetSelection(), 0);
    EXPECT_EQ(Combo(dlg, IDC_COMM_RATE)->GetCount(), 8u);
    EXPECT_EQ(Combo(dlg, IDC_COMM_RATE)->GetStringSelection(), "115200");
    EXPECT_FALSE(Combo(dlg, IDC_COMM_RATE)->IsEnabled());
    EXPECT_FALSE(Combo(dlg, IDC_COMM_PARITY)->IsEnabled());
    EXPECT_EQ(FindControl<wxTextCtrl>(dlg, IDC_COMM_ADDRESS)->GetValue(), "127.0.0.1");
    EXPECT_EQ(FindControl<wxTextCtrl>(dlg, IDC_COMM_NAME)->GetValue(), "LINE 4");
    EXPECT_EQ(FindControl<wxTextCtrl>(dlg, IDC_COMM_PORT)->GetValue(), "3000");
    EXPECT_TRUE(FindControlWindow(dlg, IDC_COMM_WRITE)->IsEnabled());

    // Any other converter: no 115200, serial side open.
    List(dlg)->SetSelection(1);
    dlg->OnConverterSelected();
    EXPECT_EQ(Combo(dlg, IDC_COMM_RATE)->GetCount(), 7u);
    EXPECT_EQ(Combo(dlg, IDC_COMM_RATE)->GetStringSelection(), "9600");
    EXPECT_TRUE(Combo(dlg, IDC_COMM_RATE)->IsEnabled());
    EXPECT_EQ(Combo(dlg, IDC_COMM_PARITY)->GetStringSelection(), "Even");
    EXPECT_EQ(Combo(dlg, IDC_COMM_PARITY)->GetCount(), 3u);
    EXPECT_EQ(Combo(dlg, IDC_COMM_DATA_BITS)->GetStringSelection(), "8");
    EXPECT_EQ(Combo(dlg, IDC_COMM_STOP_BITS)->GetString(0), "1 stop bit");

    // Seven data bits leave even and odd; eight bring "none" back.
    Combo(dlg, IDC_COMM_DATA_BITS)->SetSelection(1);
    dlg->OnDataBitsChanged();
    ASSERT_EQ(Combo(dlg, IDC_COMM_PARITY)->GetCount(), 2u);
    EXPECT_EQ(Combo(dlg, IDC_COMM_PARITY)->GetString(0), "Even");
    Combo(dlg, IDC_COMM_DATA_BITS)->SetSelection(0);
    dlg->OnDataBitsChanged();
    EXPECT_EQ(Combo(dlg, IDC_COMM_PARITY)->GetCount(), 3u);
    Screenshot("comm-settings.png");

    Click(dlg, IDCANCEL);
    Pump(20);
    EXPECT_EQ(m_frame->m_pCommSettingsDlg, nullptr);
    EXPECT_TRUE(m_frame->IsEnabled());
}

TEST_F(CommSettingsDialog, NoAnswerShowsTheMessage)
{
    CCommSettingsDlg* dlg = Open();
    ASSERT_NE(dlg, nullptr);
    dlg->OnSearch();
    Pump(100);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], LoadLangString(62605));
    EXPECT_EQ(List(dlg)->GetCount(), 0u);
    EXPECT_FALSE(FindControlWindow(dlg, IDC_COMM_WRITE)->IsEnabled());
}

TEST_F(CommSettingsDialog, WritesAnotherConverterAtOnceAndRefusesABadAddress)
{
    m_fake.SetReplies("FIND", {{Reply(kOtherMac, 0x7F000002, 3, 1)}});
    m_fake.SetReplies("SETT", {{"SETC"}});
    CCommSettingsDlg* dlg = Open();
    ASSERT_NE(dlg, nullptr);
    Search(dlg, 1);

    SetText(dlg, IDC_COMM_GATEWAY, "10.0.0.300");
    dlg->OnWriteSettings();
    ASSERT_EQ(m_messages.size(), 2u); // the question, then the refusal
    EXPECT_NE(m_messages[1].Find("10.0.0.300"), -1) << m_messages[1];
    Pump(100);
    EXPECT_TRUE(Requests("SETT").empty());
    Screenshot("comm-settings-bad-address.png");

    // Refusing the question sends nothing either.
    SetText(dlg, IDC_COMM_GATEWAY, "10.0.0.254");
    m_nAnswer = IDCANCEL;
    dlg->OnWriteSettings();
    Pump(100);
    EXPECT_TRUE(Requests("SETT").empty());

    m_nAnswer = IDOK;
    Combo(dlg, IDC_COMM_RATE)->SetSelection(4);
    Combo(dlg, IDC_COMM_PARITY)->SetSelection(2);
    SetText(dlg, IDC_COMM_PORT, "4001");
    SetText(dlg, IDC_COMM_NAME, "PLANT B");
    const int jobBefore = g_nQueuePos;
    dlg->OnWriteSettings();
    ASSERT_TRUE(PumpUntil([&] { return !Requests("SETT").empty(); }, 3000));
    const AdapterSettings sent = Decoded(Requests("SETT")[0]);
    EXPECT_EQ(sent.abMac[5], 0x34);
    EXPECT_EQ(sent.dwIpAddress, 0x7F000002u);
    EXPECT_EQ(sent.dwGateway, 0x0A0000FEu);
    EXPECT_EQ(sent.nPort1, 4001);
    EXPECT_EQ(sent.byBaudIndex, 4);
    EXPECT_EQ(sent.byParity, 2);
    EXPECT_STREQ(sent.szName, "PLANT B");
    EXPECT_EQ(g_nQueuePos, jobBefore) << "no instrument job for another converter";
    EXPECT_EQ(m_frame->m_pProgressDlg, nullptr);
}

TEST_F(CommSettingsDialog, LinkConverterAt115200IsRefused)
{
    m_fake.SetReplies("FIND", {{Reply(kFixedMac, 0x7F000001, 7, 0)}});
    m_fake.SetReplies("SETT", {{"SETC"}});
    m_frame->m_bSerialLink = FALSE;
    m_frame->m_strTcpAddress = "127.0.0.1";
    ASSERT_NE(m_frame->m_pNetConverter, nullptr);
    m_frame->m_pNetConverter->Finder().SetPorts(0, m_fake.UdpPort(), m_fake.TcpPort());
    m_frame->m_pNetConverter->Finder().SetTimeout(400);
    const int baud = m_frame->m_nBaudIndex;
    CCommSettingsDlg* dlg = Open();
    m_frame->m_bSerialLink = TRUE;
    ASSERT_NE(dlg, nullptr);
    // The link's converter is read and listed when the dialog opens.
    ASSERT_EQ(List(dlg)->GetCount(), 1u);
    EXPECT_EQ(dlg->m_strLinkConverterMac, "00:20:4A:00:41:05");
    EXPECT_EQ(FindControl<wxTextCtrl>(dlg, IDC_COMM_TARGET)->GetValue(), "127.0.0.1");
    EXPECT_TRUE(FindControlWindow(dlg, IDC_COMM_WRITE)->IsEnabled());

    m_frame->m_bSerialLink = FALSE;
    Combo(dlg, IDC_COMM_RATE)->SetSelection(7);
    dlg->OnWriteSettings();
    Pump(200);
    m_frame->m_bSerialLink = TRUE;
    ASSERT_EQ(m_messages.size(), 2u);
    EXPECT_EQ(m_messages[1], LoadLangString(63961));
    EXPECT_TRUE(Requests("SETT").empty());
    EXPECT_EQ(m_frame->m_pProgressDlg, nullptr);
    EXPECT_EQ(m_frame->m_nBaudIndex, baud);
}

} // namespace
