/*
 * Runs a small poll-driven server on loopback sockets, so a test can exchange real datagrams and
 * stream data with scripted replies. The constructor opens the sockets and a wake pipe, then
 * starts one thread in Loop, which passes what it receives to Answer. Answer records the request,
 * picks the replies by its leading tag and sends them in order. The reply table and request log
 * are shared with the test's thread under m_mutex. The destructor wakes the loop through the pipe
 * and joins it before closing the descriptors it polls.
 */
#include "link/FakeAdapter.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace korvane::test {

namespace {

// The port in the address stays 0, so the kernel picks a free one and getsockname reads it back;
// parallel test runs therefore don't collide on a fixed number.
int BoundLoopbackSocket(int type, uint16_t* port)
{
    int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket");
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        throw std::runtime_error("bind");
    socklen_t length = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    if (port)
        *port = ntohs(a.sin_port);
    return fd;
}

// A request with no known tag yields an empty string but is still logged by Answer.
std::string TagOf(const std::string& request)
{
    for (const char* tag : {"FIND", "SETT", "SETS", "RST"})
        if (request.compare(0, std::strlen(tag), tag) == 0)
            return tag;
    return std::string();
}

} // namespace

FakeAdapter::FakeAdapter()
{
    m_udp = BoundLoopbackSocket(SOCK_DGRAM, &m_udpPort);
    m_udpOther = BoundLoopbackSocket(SOCK_DGRAM, nullptr);
    m_listen = BoundLoopbackSocket(SOCK_STREAM, &m_tcpPort);
    ::listen(m_listen, 8);
    if (::pipe(m_wake) != 0)
        throw std::runtime_error("pipe");
    // Started last, because Loop uses the descriptors at once.
    m_thread = std::thread([this] { Loop(); });
}

FakeAdapter::~FakeAdapter()
{
    (void)!::write(m_wake[1], "x", 1);
    m_thread.join();
    for (int fd : {m_udp, m_udpOther, m_listen, m_wake[0], m_wake[1]})
        ::close(fd);
}

void FakeAdapter::SetReplies(const std::string& tag, std::vector<Reply> replies)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_replies[tag] = std::move(replies);
}

std::vector<std::string> FakeAdapter::Requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

std::string FakeAdapter::Block(const std::string& tag, const uint8_t mac[6], int length, const char* name)
{
    std::string block(static_cast<size_t>(std::max(length, 0)), '\0');
    // Each copy stops at the block's end, so a short length truncates fields: with length 50 only
    // "AD" of "ADAPTER" fits, at offsets 48 and 49. A negative length gives an empty block.
    for (size_t i = 0; i < block.size() && i < 4 && i < tag.size(); ++i)
        block[i] = tag[i];
    for (size_t i = 0; i < 6 && 4 + i < block.size(); ++i)
        block[4 + i] = static_cast<char>(mac[i]);
    for (size_t i = 0; name && name[i] && 48 + i < block.size() && i < 50; ++i)
        block[48 + i] = name[i];
    return block;
}

void FakeAdapter::Answer(int fd, const std::string& request, const void* to, unsigned toLength, bool datagram)
{
    // Copied so that the lock is free during the delays and sends below; the test can call
    // SetReplies or Requests meanwhile.
    std::vector<Reply> replies;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(request);
        auto it = m_replies.find(TagOf(request));
        if (it != m_replies.end())
            replies = it->second;
    }
    for (const Reply& reply : replies) {
        // This sleeps on the loop's only thread, so other requests, and the destructor's join,
        // wait until the replies are out.
        if (reply.delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(reply.delayMs));
        if (datagram)
            ::sendto(m_otherPort ? m_udpOther : fd, reply.bytes.data(), reply.bytes.size(), 0,
                static_cast<const sockaddr*>(to), toLength);
        else
            ::send(fd, reply.bytes.data(), reply.bytes.size(), MSG_NOSIGNAL);
    }
}

void FakeAdapter::Loop()
{
    std::vector<int> connections;
    for (;;) {
        // Rebuilt on each pass with fixed places: 0 wake pipe, 1 UDP, 2 listener, connections from
        // 3 on.
        std::vector<pollfd> fds {{m_wake[0], POLLIN, 0}, {m_udp, POLLIN, 0}, {m_listen, POLLIN, 0}};
        for (int c : connections)
            fds.push_back({c, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0)
            continue;
        if (fds[0].revents)
            break;
        char buffer[2048];
        if (fds[1].revents & POLLIN) {
            sockaddr_in from {};
            socklen_t fromLength = sizeof from;
            ssize_t n = ::recvfrom(m_udp, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
            // Zero bytes is a valid empty datagram here, while on a stream below it means the peer
            // closed.
            if (n >= 0)
                Answer(m_udp, std::string(buffer, static_cast<size_t>(n)), &from, fromLength, true);
        }
        if (fds[2].revents & POLLIN) {
            int c = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0) {
                connections.push_back(c);
                ++m_connections;
            }
        }
        // Walks the polled snapshot, so erasing from connections doesn't disturb the indexes, and
        // a connection accepted above is first read on the next pass.
        for (size_t i = 3; i < fds.size(); ++i) {
            if (!fds[i].revents)
                continue;
            ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                ::close(fds[i].fd);
                connections.erase(std::find(connections.begin(), connections.end(), fds[i].fd));
                continue;
            }
            Answer(fds[i].fd, std::string(buffer, static_cast<size_t>(n)), nullptr, 0, false);
        }
    }
    for (int c : connections)
        ::close(c);
}

} // namespace korvane::test
