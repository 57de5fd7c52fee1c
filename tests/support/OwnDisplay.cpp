#include "support/OwnDisplay.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korvane::test {

namespace {
pid_t g_xvfb = -1;
}

bool StartOwnDisplayIfAsked()
{
    const char* ask = std::getenv("KORVANE_TEST_OWN_DISPLAY");
    if (!ask || std::strcmp(ask, "1") != 0)
        return true;
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        close(fds[0]);
        // The server ends with the test process, however that ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // Xvfb writes the display number it took to this descriptor: no race
        // between test processes for a number.
        std::string fd = std::to_string(fds[1]);
        int devnull = open("/dev/null", 0);
        if (devnull >= 0) {
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        // No GLX: nothing here draws with OpenGL, and loading the software
        // renderer is half of a server's start.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               "-noreset", "-extension", "GLX", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    g_xvfb = pid;
    std::string number;
    struct pollfd p = {fds[0], POLLIN, 0};
    // Generous: a loaded machine can take seconds to start a server.
    for (int waited = 0; waited < 60000;) {
        int r = poll(&p, 1, 500);
        if (r < 0 && errno == EINTR)
            continue;
        if (r == 0) {
            waited += 500;
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
                g_xvfb = -1;
                break;
            }
            continue;
        }
        char c;
        ssize_t n = read(fds[0], &c, 1);
        if (n <= 0 || c == '\n')
            break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        std::fprintf(stderr, "Xvfb did not start for this test process\n");
        StopOwnDisplay();
        return false;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
}

void StopOwnDisplay()
{
    if (g_xvfb <= 0)
        return;
    kill(g_xvfb, SIGTERM);
    waitpid(g_xvfb, nullptr, 0);
    g_xvfb = -1;
}

} // namespace korvane::test
