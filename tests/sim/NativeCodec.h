#pragma once
// The native frame on the simulator's side: STX, address ("00" or "S" and
// the serial number), command text, ETX, XOR check byte.
#include <string>
#include <vector>

namespace korvane::sim {

struct NativeRequest {
    std::string address; // "00" or "S<serial>"
    std::string command;
    bool forMe = false;  // addressed to this instrument
};

class NativeCodec {
public:
    explicit NativeCodec(std::string serial) : m_serial(std::move(serial)) {}

    // Feeds received bytes; complete frames with a good check byte come out.
    // Bytes before STX and frames with a bad check byte are dropped.
    std::vector<NativeRequest> Feed(const char* data, size_t length);

    static std::string Frame(const std::string& text);

private:
    NativeRequest Decode(const std::string& payload) const;

    std::string m_serial;
    enum { WaitStx, InFrame, WaitBcc } m_state = WaitStx;
    std::string m_payload;
    unsigned char m_bcc = 0;
};

} // namespace korvane::sim
