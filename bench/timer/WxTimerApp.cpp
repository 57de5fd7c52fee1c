// The yardstick for the polling CPU figure: a bare wxWidgets frame whose
// 10 ms timer does nothing. bench/link_cpu.sh measures it beside korvane32.
#include <wx/wx.h>

class TimerFrame : public wxFrame {
public:
    TimerFrame() : wxFrame(nullptr, wxID_ANY, "timer"), m_timer(this)
    {
        Bind(wxEVT_TIMER, [this](wxTimerEvent&) { ++m_ticks; });
        m_timer.Start(10);
    }

private:
    wxTimer m_timer;
    unsigned long m_ticks = 0;
};

class TimerApp : public wxApp {
public:
    bool OnInit() override
    {
        (new TimerFrame())->Show();
        return true;
    }
};

wxIMPLEMENT_APP(TimerApp);
