/* Stands in for pppd in the dial-up tests: records its arguments, its open
 * descriptors and what it reads from the password descriptor, may write the
 * link's pid file, then waits for a signal or exits with a chosen code.
 *   STANDIN_RECORD  file the record goes to (written whole, then renamed)
 *   STANDIN_PID_DIR folder of "ppp-<linkname>.pid"; STANDIN_IFNAME its 2nd line
 *   STANDIN_WAIT    set: wait until signalled
 *   STANDIN_EXIT    exit code (0 without) */
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    int pwfd = -1;
    const char* link = NULL;
    for (int i = 1; i + 1 < argc; ++i) {
        if (strcmp(argv[i], "passwordfd") == 0)
            pwfd = atoi(argv[i + 1]);
        if (strcmp(argv[i], "linkname") == 0)
            link = argv[i + 1];
    }

    char fds[512] = "";
    DIR* d = opendir("/proc/self/fd");
    if (d) {
        struct dirent* e;
        while ((e = readdir(d)) != NULL) {
            if (e->d_name[0] == '.' || atoi(e->d_name) == dirfd(d))
                continue;
            strncat(fds, " ", sizeof fds - strlen(fds) - 1);
            strncat(fds, e->d_name, sizeof fds - strlen(fds) - 1);
        }
        closedir(d);
    }

    char password[4096];
    size_t n = 0;
    if (pwfd >= 0) {
        ssize_t r;
        while (n < sizeof password - 1 && (r = read(pwfd, password + n, sizeof password - 1 - n)) > 0)
            n += (size_t)r;
    }
    password[n] = '\0';

    const char* record = getenv("STANDIN_RECORD");
    if (record) {
        char tmp[4096];
        snprintf(tmp, sizeof tmp, "%s.tmp", record);
        FILE* f = fopen(tmp, "w");
        if (f) {
            fprintf(f, "pid %d\n", (int)getpid());
            for (int i = 1; i < argc; ++i)
                fprintf(f, "arg %s\n", argv[i]);
            fprintf(f, "fds%s\n", fds);
            if (pwfd >= 0)
                fprintf(f, "password %s\n", password);
            fclose(f);
            rename(tmp, record);
        }
    }

    const char* pidDir = getenv("STANDIN_PID_DIR");
    const char* ifName = getenv("STANDIN_IFNAME");
    if (pidDir && ifName && link) {
        char path[4096];
        snprintf(path, sizeof path, "%s/ppp-%s.pid", pidDir, link);
        FILE* f = fopen(path, "w");
        if (f) {
            fprintf(f, "%d\n%s\n", (int)getpid(), ifName);
            fclose(f);
        }
    }

    if (getenv("STANDIN_WAIT")) {
        for (;;)
            pause();
    }
    const char* code = getenv("STANDIN_EXIT");
    return code ? atoi(code) : 0;
}
