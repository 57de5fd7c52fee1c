/*
 * Works out the program's folders from environment variables, the /proc link to the executable and
 * what stat finds on the disk. Settings and state folders share one helper that creates them.
 * Nothing is cached, so a changed environment shows at the next call.
 */
#include "platform/Paths.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

CString HomeDir()
{
    const char* home = std::getenv("HOME");
    return CString(home && *home ? home : "/tmp");
}

CString XdgDir(const char* var, const char* fallbackBelowHome)
{
    const char* v = std::getenv(var);
    // A relative value counts as unset, as the XDG specification asks.
    CString base = (v && *v == '/') ? CString(v) : JoinPath(HomeDir(), fallbackBelowHome);
    CString dir = JoinPath(base, "korvane");
    MakeDirectories(dir);
    return dir;
}

} // namespace

CString GetSettingsDir() { return XdgDir("XDG_CONFIG_HOME", ".config"); }

CString GetStateDir() { return XdgDir("XDG_STATE_HOME", ".local/state"); }

CString GetExecutablePath()
{
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return CString();
    // readlink adds no terminating NUL, so the length comes from n.
    return CString(std::string(buf, static_cast<size_t>(n)));
}

CString GetDataDirectory()
{
    const char* env = std::getenv("KORVANE_PROGRAM_DIR");
    if (env && *env)
        return CString(env);
    CString exe = GetExecutablePath();
    int slash = exe.ReverseFind('/');
    CString dir = slash > 0 ? exe.Left(slash) : CString(".");
    if (FileExists(JoinPath(dir, "language.ini")))
        return dir;
    CString share = JoinPath(dir, "../share/korvane");
    // FileExists is a bare stat, so it accepts a folder too.
    if (FileExists(share))
        return share;
    return dir;
}

CString GetWritableProgramDirectory()
{
    CString dir = GetDataDirectory();
    if (DirectoryIsWritable(dir))
        return dir;
    return GetStateDir();
}

CString JoinPath(const CString& dir, const CString& name)
{
    if (dir.IsEmpty())
        return name;
    if (name.IsEmpty())
        return dir;
    CString d = dir;
    CString n = name;
    // Stops at one character so the root survives: "/a//" and "/b" give "/a/b", "/" and "b" give
    // "/b".
    while (d.GetLength() > 1 && d[d.GetLength() - 1] == '/')
        d = d.Left(d.GetLength() - 1);
    while (!n.IsEmpty() && n[0] == '/')
        n = n.Mid(1);
    if (d == "/")
        return "/" + n;
    return d + "/" + n;
}

BOOL FileExists(const CString& path)
{
    struct stat st;
    return !path.IsEmpty() && stat(path, &st) == 0;
}

BOOL DirectoryIsWritable(const CString& path)
{
    struct stat st;
    // Creating a file in a folder takes search permission as well as write.
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode) && access(path, W_OK | X_OK) == 0;
}

BOOL MakeDirectories(const CString& path)
{
    if (path.IsEmpty())
        return FALSE;
    std::string p = path.str();
    // Starts at 1 to skip a leading slash: "/a/b" makes "/a", then "/a/b".
    for (size_t i = 1; i <= p.size(); ++i) {
        if (i == p.size() || p[i] == '/') {
            std::string part = p.substr(0, i);
            if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
                return FALSE;
        }
    }
    // EEXIST also comes from a plain file of that name, so the result is checked.
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
