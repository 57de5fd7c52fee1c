#pragma once
// An Ethernet-to-serial adapter's configuration side on 127.0.0.1: answers
// datagrams on its UDP port and requests on its TCP port with the replies the
// test gives for each command tag, from a thread of its own.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace korvane::test {

class FakeAdapter {
public:
    struct Reply {
        std::string bytes;
        int delayMs = 0; // waited before this reply goes out
    };

    FakeAdapter();
    ~FakeAdapter();
    FakeAdapter(const FakeAdapter&) = delete;
    FakeAdapter& operator=(const FakeAdapter&) = delete;

    uint16_t UdpPort() const { return m_udpPort; }
    uint16_t TcpPort() const { return m_tcpPort; }

    // Replies to a request whose first bytes are tag ("FIND", "SETT", "SETS",
    // "RST"); each reply is one datagram or one write on the connection.
    void SetReplies(const std::string& tag, std::vector<Reply> replies);
    // Datagram replies leave from another port than the one asked.
    void AnswerFromOtherPort(bool on) { m_otherPort = on; }

    std::vector<std::string> Requests() const;
    int TcpConnections() const { return m_connections; }

    // A settings block as an adapter sends it: tag, MAC, and the fields the
    // test sets through its offsets; name at offset 48 when length reaches 99.
    static std::string Block(const std::string& tag, const uint8_t mac[6], int length = 99, const char* name = "ADAPTER");

private:
    void Loop();
    void Answer(int fd, const std::string& request, const void* to, unsigned toLength, bool datagram);

    int m_udp = -1;
    int m_udpOther = -1;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    uint16_t m_udpPort = 0;
    uint16_t m_tcpPort = 0;
    std::atomic<bool> m_otherPort {false};
    std::atomic<int> m_connections {0};
    mutable std::mutex m_mutex;
    std::map<std::string, std::vector<Reply>> m_replies;
    std::vector<std::string> m_requests;
    std::thread m_thread;
};

} // namespace korvane::test
