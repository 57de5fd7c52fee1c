/*
 * Registers a file type for one user on a freedesktop.org desktop: a MIME package, a desktop entry
 * and a default-application line, each built as text in memory and written only when it differs
 * from what is on disk. The writes share g_changed, which RegisterFileType clears before the first
 * one and reads after the last to decide whether the desktop databases need a rebuild. A failed
 * write does not stop the later steps; it only turns the result into 0.
 */
#include "loaders/tessaly/FileType.h"

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/Paths.h"

extern char** environ;

namespace tessaly {

namespace {

// The variable counts only when it holds an absolute path; a relative or empty value is passed
// over, as the XDG base directory rules ask. Without it the folder lies below HOME, or below /tmp
// when HOME is unset or empty.
std::string XdgHome(const char* var, const char* belowHome)
{
    const char* v = std::getenv(var);
    if (v && *v == '/')
        return v;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/" + belowHome;
}

// Set by WriteIfChanged as soon as content differs, even if the write then fails, and cleared at
// the start of each registration.
bool g_changed = false;

// True means the file now holds content, whether it was written or already matched. A file that
// cannot be opened for reading counts as different.
bool WriteIfChanged(const std::string& path, const std::string& content)
{
    std::ifstream in(path, std::ios::binary);
    if (in) {
        std::stringstream ss;
        ss << in.rdbuf();
        if (ss.str() == content)
            return true;
    }
    g_changed = true;
    // The new text goes to a neighbour in the same folder and is then renamed over the target, so
    // a reader sees the old file or the whole new one, not a half-written one. The inner block
    // closes the stream before the rename.
    const std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out << content;
        if (!out.flush())
            return false;
    }
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

// The ampersand of an entity is added to out, not to s, so it is not escaped again: "a<b" gives
// "a&lt;b".
std::string XmlEscape(const std::string& s)
{
    std::string out;
    for (char c : s) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

// Adds "type=desktop" to [Default Applications] unless the type has an entry.
bool KeepOrAddDefault(const std::string& path, const std::string& type, const std::string& desktop)
{
    std::string content;
    {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::stringstream ss;
            ss << in.rdbuf();
            content = ss.str();
        }
    }
    // The new text is collected in out and written only at the end, so the early return for an
    // existing entry leaves the file untouched.
    std::istringstream lines(content);
    std::string line, section;
    std::string out;
    bool inserted = false;
    bool sawSection = false;
    while (std::getline(lines, line)) {
        if (!line.empty() && line[0] == '[') {
            // A new header ends the previous section. If that was the defaults section and no
            // entry for the type turned up in it, this is the last place where the line still
            // belongs to it.
            if (section == "[Default Applications]" && !inserted) {
                out += type + "=" + desktop + "\n";
                inserted = true;
            }
            // Cuts after the bracket, so a trailing carriage return does not spoil the comparison.
            // Without a closing bracket, npos + 1 wraps to 0 and the section name becomes empty.
            section = line.substr(0, line.find(']') + 1);
            sawSection = sawSection || section == "[Default Applications]";
        } else if (section == "[Default Applications]" && line.rfind(type + "=", 0) == 0) {
            return true; // the user's choice stays
        }
        out += line + "\n";
    }
    // The defaults section was the last in the file, so no following header triggered the
    // insertion.
    if (section == "[Default Applications]" && !inserted) {
        out += type + "=" + desktop + "\n";
        inserted = true;
    }
    if (!sawSection)
        out += std::string(out.empty() || out.back() == '\n' ? "" : "\n") + "[Default Applications]\n" + type + "=" +
            desktop + "\n";
    return WriteIfChanged(path, out);
}

// Runs a tool found through PATH and waits for it to end, so two calls in a row do not overlap.
// Its output and exit status are dropped, and a tool that is not installed is simply skipped.
void RunQuietly(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    // The argument array must end with a null pointer. The other pointers borrow the strings of
    // argv, which outlive the call.
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ) == 0)
        waitpid(pid, nullptr, 0);
    posix_spawn_file_actions_destroy(&actions);
}

// The program by its full path, so an entry works for a copy that is not on
// PATH; quoted as desktop entries quote arguments when the path needs it.
std::string ExecCommand()
{
    std::string exe = GetExecutablePath().str();
    if (exe.empty())
        return "tessaly";
    if (exe.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._+-") ==
        std::string::npos)
        return exe;
    // Two levels of escaping meet here: a dollar sign becomes two backslashes and the dollar, a
    // backslash becomes four backslashes. A percent sign is doubled because a single one would
    // start a field code such as %f.
    std::string quoted = "\"";
    for (char c : exe) {
        if (static_cast<unsigned char>(c) < 0x20)
            return "tessaly"; // a line break cannot stand in the entry
        // The argument's backslash is escaped once more for the key's value.
        if (c == '"' || c == '`' || c == '$')
            quoted += "\\\\";
        else if (c == '\\')
            quoted += "\\\\\\";
        else if (c == '%')
            quoted += '%';
        quoted += c;
    }
    return quoted + "\"";
}

} // namespace

int RegisterFileType(const char* progId, const char* shortTypeName, const char* longTypeName,
    const char* fileTypeName, const char* extension, const std::string& dataHome, const std::string& configHome)
{
    (void)shortTypeName;
    const std::string data = dataHome.empty() ? XdgHome("XDG_DATA_HOME", ".local/share") : dataHome;
    const std::string config = configHome.empty() ? XdgHome("XDG_CONFIG_HOME", ".config") : configHome;
    std::string ext = extension ? extension : ".rnc";
    if (!ext.empty() && ext[0] == '.')
        ext.erase(0, 1);
    const std::string desktopName = "tessaly.desktop";
    g_changed = false;
    // The chain stops at the first folder that cannot be made, but the writes below are still
    // tried.
    bool ok = MakeDirectories((data + "/mime/packages").c_str()) && MakeDirectories((data + "/applications").c_str()) &&
        MakeDirectories(config.c_str());

    // Text .rnc files are RELAX NG schemas to shared-mime-info. Our glob
    // outweighs theirs, so a firmware image is ours wherever the name decides;
    // where content breaks the tie, text still reads as a schema.
    std::ostringstream mime;
    mime << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         << "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
         << "  <mime-type type=\"" << kRncMimeType << "\">\n"
         << "    <comment>" << XmlEscape(fileTypeName ? fileTypeName : "") << "</comment>\n"
         << "    <sub-class-of type=\"application/octet-stream\"/>\n"
         << "    <glob pattern=\"*." << XmlEscape(ext) << "\" weight=\"60\"/>\n"
         << "  </mime-type>\n"
         << "</mime-info>\n";
    const std::string package = data + "/mime/packages/" + (progId ? progId : "tessaly") + ".xml";
    // The call stands left of && so that it runs even when ok is already false; the next two
    // writes follow the same pattern.
    ok = WriteIfChanged(package, mime.str()) && ok;

    std::ostringstream desktop;
    desktop << "[Desktop Entry]\n"
            << "Type=Application\n"
            << "Name=Tessaly\n"
            << "Comment=" << (longTypeName ? longTypeName : "") << "\n"
            << "Exec=" << ExecCommand() << " %f\n"
            << "MimeType=" << kRncMimeType << ";\n"
            << "Terminal=false\n"
            << "Categories=Utility;\n";
    ok = WriteIfChanged(data + "/applications/" + desktopName, desktop.str()) && ok;
    ok = KeepOrAddDefault(config + "/mimeapps.list", kRncMimeType, desktopName) && ok;

    // The databases are rebuilt by their own tools when something changed;
    // failures are ignored.
    if (g_changed || !FileExists((data + "/mime/mime.cache").c_str())) {
        RunQuietly({"update-mime-database", data + "/mime"});
        RunQuietly({"update-desktop-database", data + "/applications"});
    }
    return ok ? 1 : 0;
}

} // namespace tessaly
