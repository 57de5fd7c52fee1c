/*
 * Builds outgoing frames and picks requests out of a byte stream with a three-state machine.
 * State, payload and running check byte are members, so a frame may be split over several Feed
 * calls; Decode then separates address and command.
 */
#include "NativeCodec.h"

namespace korvane::sim {

// The check byte covers STX and ETX as well: "A" gives 02 41 03 and the check 40.
std::string NativeCodec::Frame(const std::string& text)
{
    std::string frame = "\x02" + text + "\x03";
    unsigned char bcc = 0;
    for (char c : frame)
        bcc ^= static_cast<unsigned char>(c);
    frame += static_cast<char>(bcc);
    return frame;
}

NativeRequest NativeCodec::Decode(const std::string& payload) const
{
    NativeRequest r;
    if (payload.compare(0, 2, "00") == 0) {
        r.address = "00";
        r.command = payload.substr(2);
        r.forMe = true;
    } else if (!m_serial.empty() && payload.compare(0, 1 + m_serial.size(), "S" + m_serial) == 0) {
        r.address = "S" + m_serial;
        r.command = payload.substr(1 + m_serial.size());
        r.forMe = true;
    } else {
        // For any other address the whole payload becomes the command, with forMe left false.
        r.command = payload;
    }
    return r;
}

std::vector<NativeRequest> NativeCodec::Feed(const char* data, size_t length)
{
    std::vector<NativeRequest> out;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        switch (m_state) {
        case WaitStx:
            if (c == 0x02) {
                m_payload.clear();
                m_bcc = c;
                m_state = InFrame;
            }
            break;
        case InFrame:
            m_bcc ^= c;
            if (c == 0x03)
                m_state = WaitBcc;
            else
                m_payload += static_cast<char>(c);
            break;
        case WaitBcc:
            // This byte is taken as the check whatever its value, so even 0x02 does not open a new
            // frame here.
            if (c == m_bcc)
                out.push_back(Decode(m_payload));
            m_state = WaitStx;
            break;
        }
    }
    return out;
}

} // namespace korvane::sim
