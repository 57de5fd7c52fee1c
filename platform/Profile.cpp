#include "platform/Profile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

#include "platform/IniFile.h"
#include "platform/Paths.h"

using korvane::ini::IniDocument;

namespace {

// Identity of one version of a file. ctime is left out on purpose: rename()
// touches it, and the stamp is taken from the temporary file before that.
struct FileStamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};

    explicit FileStamp(const struct stat& st) : dev(st.st_dev), ino(st.st_ino), size(st.st_size), mtime(st.st_mtim) {}
    FileStamp() = default;
    bool operator==(const FileStamp& o) const
    {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

struct CachedFile {
    bool exists = false;
    FileStamp stamp;
    timespec verifiedAt{}; // the content was known to match the file at this moment
    std::string bytes;
    IniDocument doc;
    unsigned long generation = 0; // changes with every change of the content
    unsigned long snapshot = 0;   // the snapshot scope that last looked at the disk
    long long snapshotAtNs = 0;   // when it did (monotonic clock)
    int watch = -1;               // folder watch that reports changes of this name, -1 for none
    std::string watchName;
    bool touched = true;          // the watch reported a change since the last look
    long long lookedAtNs = 0;     // the last look at the disk for a read
};

// File times are coarse (a clock tick, seconds on some file systems), so a
// change made within that window after we last saw the file can leave the
// stamp unchanged. Such recent files are compared by content.
constexpr time_t kRacySeconds = 3;

// A snapshot that lasts (a dialog run from inside a tick) looks again after this.
constexpr long long kSnapshotNs = 5'000'000;
std::atomic<unsigned long> g_snapshotCounter {0};
thread_local unsigned long t_snapshot = 0;

long long MonotonicNs()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
}

std::mutex g_mutex;
std::unordered_map<std::string, CachedFile> g_cache;

// Reads come with every answer of the instrument: rather than a stat each
// time, a watch on the file's folder says when the file may have changed.
// The kernel queues the event before the writer's call returns, so a read
// after another program's write still sees it. A look at the disk is made
// at least this often all the same (a folder renamed higher up the path
// reports nothing).
constexpr long long kTrustWatchNs = 1'000'000'000;
int g_inotify = -2; // -2 not opened yet, -1 not available
std::unordered_map<std::string, int> g_folderWatch;

void ForgetWatch(int wd)
{
    for (auto it = g_folderWatch.begin(); it != g_folderWatch.end();)
        it = it->second == wd ? g_folderWatch.erase(it) : std::next(it);
    for (auto& [path, file] : g_cache)
        if (file.watch == wd) {
            file.watch = -1;
            file.touched = true;
        }
}

// Takes in what the watches reported; the caller holds the lock.
void DrainWatchEvents()
{
    if (g_inotify < 0)
        return;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = read(g_inotify, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
            const auto* ev = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
            if (ev->mask & IN_Q_OVERFLOW) {
                for (auto& [path, file] : g_cache)
                    file.touched = true;
            } else if (ev->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
                if (ev->mask & (IN_DELETE_SELF | IN_MOVE_SELF))
                    inotify_rm_watch(g_inotify, ev->wd);
                ForgetWatch(ev->wd);
            } else if (ev->len > 0) {
                for (auto& [path, file] : g_cache)
                    if (file.watch == ev->wd && file.watchName == ev->name)
                        file.touched = true;
            }
        }
    }
}

// The watch on the folder of path, set up if need be; -1 when the folder
// cannot be watched or the path is a link (its target may lie elsewhere).
int WatchFolderOf(const std::string& path, std::string* name)
{
    if (g_inotify == -2)
        g_inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (g_inotify < 0)
        return -1;
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        return -1;
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    *name = slash == std::string::npos ? path : path.substr(slash + 1);
    auto found = g_folderWatch.find(folder);
    if (found != g_folderWatch.end())
        return found->second;
    const int wd = inotify_add_watch(g_inotify, folder.c_str(),
        IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE | IN_DELETE |
            IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
    if (wd >= 0)
        g_folderWatch.emplace(folder, wd);
    return wd;
}
CString g_appProfile;
unsigned g_tempCounter = 0;
unsigned long g_generationCounter = 0;

void MarkChanged(CachedFile& e)
{
    e.generation = ++g_generationCounter;
}

timespec Now()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts;
}

bool IsRacy(const CachedFile& f)
{
    const timespec& m = f.stamp.mtime;
    const timespec& v = f.verifiedAt;
    return v.tv_sec < m.tv_sec + kRacySeconds || (v.tv_sec == m.tv_sec + kRacySeconds && v.tv_nsec <= m.tv_nsec);
}

bool ReadWhole(const std::string& path, std::string* bytes, struct stat* st)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = fstat(fd, st) == 0 && S_ISREG(st->st_mode);
    if (ok) {
        bytes->resize(static_cast<size_t>(st->st_size));
        size_t got = 0;
        for (;;) {
            if (got == bytes->size())
                bytes->resize(got + 4096); // grew since fstat
            ssize_t n = read(fd, bytes->data() + got, bytes->size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ok = n == 0;
                break;
            }
            got += static_cast<size_t>(n);
        }
        bytes->resize(got);
    }
    close(fd);
    return ok;
}

// The cached file brought up to date with the disk; a missing file reads as
// empty. nullptr when the file exists but cannot be read, so that a write
// never replaces a file whose content we do not know. With force, or when the
// folder watch reported a change of the file (or none watches it), the bytes
// are read whatever the stamp says: a file rewritten in place at its old size,
// with its old time put back ("cp -p", "rsync -t --inplace"), keeps its stamp.
CachedFile* Load(const std::string& path, bool force = false)
{
    DrainWatchEvents();
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) {
            g_cache.erase(path);
            return nullptr;
        }
        CachedFile& e = g_cache[path];
        if (e.exists || e.generation == 0) {
            e = CachedFile();
            MarkChanged(e);
        }
        return &e;
    }
    if (!S_ISREG(st.st_mode)) {
        g_cache.erase(path);
        return nullptr;
    }
    CachedFile& e = g_cache[path];
    if (!force && !e.touched && e.exists && e.stamp == FileStamp(st) && !IsRacy(e))
        return &e;
    timespec before = Now();
    std::string bytes;
    if (!ReadWhole(path, &bytes, &st)) {
        g_cache.erase(path);
        return nullptr;
    }
    if (!e.exists || bytes != e.bytes) {
        e.doc.Parse(bytes);
        e.bytes = std::move(bytes);
        e.exists = true;
        MarkChanged(e);
    }
    e.stamp = FileStamp(st);
    e.verifiedAt = before;
    // Events drained before the bytes were read are in them; a file no watch
    // covers is read each time.
    e.touched = e.watch < 0;
    return &e;
}

// Load for a read (writes, enumerations and the batch always look at the disk): inside a snapshot scope, a file this scope has
// looked at lately is taken as it was found.
CachedFile* LoadForRead(const std::string& path)
{
    const long long now = MonotonicNs();
    auto found = g_cache.find(path);
    if (found != g_cache.end()) {
        CachedFile& f = found->second;
        if (t_snapshot != 0 && f.snapshot == t_snapshot && now - f.snapshotAtNs < kSnapshotNs)
            return &f;
        DrainWatchEvents();
        if (f.watch >= 0 && !f.touched && now - f.lookedAtNs < kTrustWatchNs) {
            f.snapshot = t_snapshot;
            f.snapshotAtNs = now;
            return &f;
        }
    }
    // The watch is in place and its queue read before the look, so a change
    // made after the look is reported to the next read.
    std::string name;
    const int wd = WatchFolderOf(path, &name);
    DrainWatchEvents();
    CachedFile* e = Load(path);
    if (e) {
        e->snapshot = t_snapshot;
        e->snapshotAtNs = now;
        e->watch = wd;
        e->watchName = std::move(name);
        e->touched = false;
        e->lookedAtNs = now;
    }
    return e;
}

bool WriteAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Replaces the file with new content through a temporary file in the same
// folder and rename(), so readers and a killed writer never see half a file.
bool ReplaceFile(const std::string& path, const std::string& bytes, FileStamp* stamp)
{
    std::string target = path;
    int mode = -1; // of the file replaced, kept for the new one
    struct stat st;
    if (lstat(path.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            // Replace the file the link points to, not the link.
            if (char* real = realpath(path.c_str(), nullptr)) {
                target = real;
                free(real);
            }
            if (stat(target.c_str(), &st) != 0)
                st.st_mode = 0;
        }
        if (st.st_mode != 0)
            mode = static_cast<int>(st.st_mode & 07777);
    }
    size_t slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);

    std::string temp;
    int fd = -1;
    bool madeDir = false;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = dir + "/." + base + "." + std::to_string(getpid()) + "-" + std::to_string(++g_tempCounter) + ".tmp";
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno == EEXIST)
            continue;
        if (errno != ENOENT || madeDir || !MakeDirectories(dir.c_str()))
            return false;
        madeDir = true; // the folder was missing: create it and try again
    }
    if (fd < 0)
        return false;
    bool ok = (mode < 0 || fchmod(fd, static_cast<mode_t>(mode)) == 0) && WriteAll(fd, bytes) && fstat(fd, &st) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        unlink(temp.c_str());
        return false;
    }
    *stamp = FileStamp(st);
    return true;
}

// Applies an edit to the file under the lock held by the caller and writes
// the file when the edit changed something.
template <class Edit>
BOOL EditFile(const std::string& path, Edit edit)
{
    // Always from the disk: an edit on a stale copy would put old values back.
    CachedFile* e = Load(path, true);
    if (!e)
        return FALSE;
    if (!edit(e->doc))
        return TRUE;
    timespec before = Now();
    std::string bytes = e->doc.Serialize();
    FileStamp stamp;
    if (!ReplaceFile(path, bytes, &stamp)) {
        g_cache.erase(path); // the edited document no longer matches the disk
        return FALSE;
    }
    e->exists = true;
    e->bytes = std::move(bytes);
    MarkChanged(*e);
    e->stamp = stamp;
    e->verifiedAt = before;
    return TRUE;
}

bool ValidWrite(const char* section, const char* key, const char* value)
{
    using namespace korvane::ini;
    return section && IsValidSectionName(section) && (!key || IsValidKeyName(key)) &&
           (!key || !value || IsValidValue(value));
}

// The section is deleted without a key, the key without a value.
bool ApplyWrite(IniDocument& doc, const std::string& section, const std::optional<std::string>& key,
                const std::optional<std::string>& value)
{
    if (!key)
        return doc.DeleteSection(section);
    if (!value)
        return doc.DeleteKey(section, *key);
    return doc.Set(section, *key, *value);
}

std::string ResolvePath(const char* file)
{
    if (!file || !*file)
        return std::string();
    if (file[0] == '/')
        return file;
    return JoinPath(GetSettingsDir(), file).str();
}

std::string AppProfilePath()
{
    std::string path;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        path = g_appProfile.str();
    }
    return path.empty() ? GetProfilePath().str() : path;
}

bool ReadValue(const std::string& path, const char* section, const char* key, std::string* value)
{
    if (path.empty() || !section || !key)
        return false;
    std::lock_guard<std::mutex> lock(g_mutex);
    CachedFile* e = LoadForRead(path);
    return e && e->doc.Get(section, key, value);
}

BOOL WriteValue(const std::string& path, const char* section, const char* key, const char* value)
{
    if (path.empty() || !ValidWrite(section, key, value))
        return FALSE;
    std::optional<std::string> k, v;
    if (key)
        k = key;
    if (value)
        v = value;
    std::lock_guard<std::mutex> lock(g_mutex);
    return EditFile(path, [&](IniDocument& doc) { return ApplyWrite(doc, section, k, v); });
}

CString ReadString(const std::string& path, const char* section, const char* key, const char* defaultValue)
{
    std::string v;
    if (ReadValue(path, section, key, &v))
        return CString(std::move(v));
    return CString(defaultValue);
}

int ReadInt(const std::string& path, const char* section, const char* key, int defaultValue)
{
    // Only a missing key or an empty value gives the default; any other
    // text is a number, 0 when it holds no digit.
    std::string v;
    if (!ReadValue(path, section, key, &v) || v.empty())
        return defaultValue;
    return korvane::ini::ParseProfileInt(v);
}

} // namespace

// --- Application profile ---

void SetProfileFileName(const char* nameOrPath)
{
    // Resolved now, so the folder is the one XDG_CONFIG_HOME names at this call.
    CString path = ResolvePath(nameOrPath && *nameOrPath ? nameOrPath : "kor_vane.ini");
    std::lock_guard<std::mutex> lock(g_mutex);
    g_appProfile = path;
}

CString GetProfilePath()
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_appProfile.IsEmpty())
            return g_appProfile;
    }
    SetProfileFileName("kor_vane.ini");
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_appProfile;
}

int GetProfileInt(const char* section, const char* key, int defaultValue)
{
    return ReadInt(AppProfilePath(), section, key, defaultValue);
}

unsigned long GetProfileGeneration()
{
    const std::string path = AppProfilePath();
    std::lock_guard<std::mutex> lock(g_mutex);
    CachedFile* e = path.empty() ? nullptr : LoadForRead(path);
    // An unreadable file has no content to compare: a new number each time.
    return e ? e->generation : ++g_generationCounter;
}

CString GetProfileString(const char* section, const char* key, const char* defaultValue)
{
    return ReadString(AppProfilePath(), section, key, defaultValue);
}

BOOL WriteProfileString(const char* section, const char* key, const char* value)
{
    return WriteValue(AppProfilePath(), section, key, value);
}

BOOL WriteProfileInt(const char* section, const char* key, int value)
{
    return WriteValue(AppProfilePath(), section, key, FormatC("%d", value));
}

// --- Private profiles ---

CString ResolveProfilePath(const char* file) { return CString(ResolvePath(file)); }

int GetPrivateProfileInt(const char* section, const char* key, int defaultValue, const char* file)
{
    return ReadInt(ResolvePath(file), section, key, defaultValue);
}

CString GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, const char* file)
{
    return ReadString(ResolvePath(file), section, key, defaultValue);
}

BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file)
{
    return WriteValue(ResolvePath(file), section, key, value);
}

BOOL WritePrivateProfileInt(const char* section, const char* key, int value, const char* file)
{
    return WriteValue(ResolvePath(file), section, key, FormatC("%d", value));
}

std::vector<CString> GetPrivateProfileKeyNames(const char* section, const char* file)
{
    std::vector<CString> names;
    std::string path = ResolvePath(file);
    if (path.empty() || !section)
        return names;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (CachedFile* e = Load(path))
        for (std::string& n : e->doc.KeyNames(section))
            names.emplace_back(std::move(n));
    return names;
}

std::vector<CString> GetPrivateProfileSectionNames(const char* file)
{
    std::vector<CString> names;
    std::string path = ResolvePath(file);
    if (path.empty())
        return names;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (CachedFile* e = Load(path))
        for (std::string& n : e->doc.SectionNames())
            names.emplace_back(std::move(n));
    return names;
}

// --- Snapshot ---

CProfileSnapshot::CProfileSnapshot() : m_outer(t_snapshot) { t_snapshot = ++g_snapshotCounter; }

CProfileSnapshot::~CProfileSnapshot() { t_snapshot = m_outer; }

// --- Batch ---

struct CProfileBatch::Impl {
    using Op = IniDocument::Edit;
    std::string path;
    std::vector<Op> ops;
};

CProfileBatch::CProfileBatch() : m_p(new Impl{AppProfilePath(), {}}) {}

CProfileBatch::CProfileBatch(const char* file) : m_p(new Impl{ResolvePath(file), {}}) {}

CProfileBatch::~CProfileBatch()
{
    Commit();
    delete m_p;
}

BOOL CProfileBatch::WriteString(const char* section, const char* key, const char* value)
{
    if (m_p->path.empty())
        return FALSE;
    // Batches write many keys of one section: its name is checked once.
    const bool sameSection = section && !m_p->ops.empty() && m_p->ops.back().section == section;
    if (!(sameSection || (section && korvane::ini::IsValidSectionName(section))) ||
        !ValidWrite("", key, value))
        return FALSE;
    Impl::Op op{section, std::nullopt, std::nullopt};
    if (key)
        op.key = key;
    if (value)
        op.value = value;
    m_p->ops.push_back(std::move(op));
    return TRUE;
}

BOOL CProfileBatch::WriteInt(const char* section, const char* key, int value)
{
    return WriteString(section, key, FormatC("%d", value));
}

BOOL CProfileBatch::Commit()
{
    if (m_p->ops.empty())
        return TRUE;
    std::vector<Impl::Op> ops;
    ops.swap(m_p->ops);
    std::lock_guard<std::mutex> lock(g_mutex);
    return EditFile(m_p->path, [&](IniDocument& doc) { return doc.ApplyBatch(ops); });
}

namespace {

// Whether file is the settings file, by whatever path: the same name, or the
// same file on the disk (a link to it, another spelling of its folder).
bool IsSettingsFile(const std::string& path)
{
    const std::string settings = AppProfilePath();
    if (path.empty() || settings.empty())
        return false;
    if (path == settings)
        return true;
    // A missing file reads as empty, so only two files that both exist can
    // be one.
    struct stat a, b;
    return stat(path.c_str(), &a) == 0 && stat(settings.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

bool Refused(ProgramSection section, const char* key)
{
    return !section.Name() || section.IsOwned() || (key && IsOwnedKey(section.Name(), key));
}

} // namespace

int GetProfileInt(ProgramSection section, const char* key, int defaultValue)
{
    return Refused(section, key) ? defaultValue : GetProfileInt(section.Name(), key, defaultValue);
}

CString GetProfileString(ProgramSection section, const char* key, const char* defaultValue)
{
    return Refused(section, key) ? CString(defaultValue) : GetProfileString(section.Name(), key, defaultValue);
}

std::vector<CString> GetProfileKeyNames(ProgramSection section)
{
    return Refused(section, nullptr) ? std::vector<CString>()
                                     : GetPrivateProfileKeyNames(section.Name(), AppProfilePath().c_str());
}

int GetPrivateProfileInt(ProgramSection section, const char* key, int defaultValue, const char* file)
{
    if (!section.Name() || (Refused(section, key) && IsSettingsFile(ResolvePath(file))))
        return defaultValue;
    return GetPrivateProfileInt(section.Name(), key, defaultValue, file);
}

CString GetPrivateProfileString(ProgramSection section, const char* key, const char* defaultValue, const char* file)
{
    if (!section.Name() || (Refused(section, key) && IsSettingsFile(ResolvePath(file))))
        return CString(defaultValue);
    return GetPrivateProfileString(section.Name(), key, defaultValue, file);
}

std::vector<CString> GetPrivateProfileKeyNames(ProgramSection section, const char* file)
{
    if (!section.Name() || (Refused(section, nullptr) && IsSettingsFile(ResolvePath(file))))
        return std::vector<CString>();
    return GetPrivateProfileKeyNames(section.Name(), file);
}

void ProgramSection::ReadInstrumentSectionsThroughTheNote() {}
