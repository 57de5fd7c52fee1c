/*
 * Splits, shortens and looks up file paths with '/' as the separator, and appends to files. The
 * append functions report success only after the destination has been closed without error.
 */
#include "instrument/FileUtils.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

#include "platform/Paths.h"

CString GetModulePath() { return GetExecutablePath(); }

CString GetProgramDirectory()
{
    CString dir = GetDataDirectory();
    // The length test keeps a lone "/", so the root directory does not become an empty path.
    while (dir.GetLength() > 1 && dir[dir.GetLength() - 1] == '/')
        dir = dir.Left(dir.GetLength() - 1);
    return dir;
}

CString DirectoryOfPath(const CString& path)
{
    int slash = path.ReverseFind('/');
    return slash < 0 ? CString() : path.Left(slash);
}

CString FileNameOfPath(const CString& path)
{
    int slash = path.ReverseFind('/');
    return slash < 0 ? path : path.Mid(slash + 1);
}

CString DriveOfPath(const CString& /*path*/) { return CString(); }

CString GetCurrentDir()
{
    char buf[4096];
    return getcwd(buf, sizeof buf) ? CString(buf) : CString();
}

void ChangeDirectory(const CString& directory)
{
    if (!directory.IsEmpty() && chdir(directory) != 0) {
        // Failures are not reported: the caller's next file dialog simply
        // starts where it was.
    }
}

void ShortenPathForDisplay(CString& path, int maxLength)
{
    if (path.GetLength() <= maxLength || path.GetLength() < 2)
        return;
    CString name = FileNameOfPath(path);
    CString shortest = "/.../" + name;
    // The file name itself is never shortened, so with a long name the result can exceed
    // maxLength.
    if (shortest.GetLength() >= maxLength) {
        path = shortest;
        return;
    }
    int spare = maxLength - shortest.GetLength();
    int half = spare / 2;
    // An odd spare character goes to the head. "/home/user/data/file.txt" with maxLength 20 has 7
    // to spare, so 4 go to the head and 3 to the tail: "/home...ata/file.txt", exactly 20
    // characters.
    int headLen = half + spare % 2;
    CString head = path.Mid(1, headLen);
    int nameSlash = path.GetLength() - name.GetLength() - 1;
    CString tail = path.Mid(nameSlash - half, half);
    path = "/" + head + "..." + tail + "/" + name;
}

BOOL IsFileOnSearchPath(const CString& fileName)
{
    if (fileName.IsEmpty())
        return FALSE;
    if (fileName[0] == '/')
        return FileExists(fileName);
    return FileExists(JoinPath(GetProgramDirectory(), fileName)) || FileExists(JoinPath(GetCurrentDir(), fileName));
}

BOOL AppendTextFile(const CString& destination, const CString& source)
{
    FILE* in = std::fopen(source, "rb");
    if (!in)
        return FALSE;
    // Opened after the source, since mode "ab" creates a missing file: without a source no empty
    // destination is left behind.
    FILE* out = std::fopen(destination, "ab");
    if (!out) {
        std::fclose(in);
        return FALSE;
    }
    char buf[4096];
    size_t n;
    bool ok = true;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0)
        if (std::fwrite(buf, 1, n, out) != n) {
            ok = false;
            break;
        }
    if (std::ferror(in))
        ok = false;
    std::fclose(in);
    // Buffered rows may fail only at this flush, so it must be checked before the source is
    // removed.
    if (std::fclose(out) != 0)
        ok = false;
    // Keep the source when the copy did not complete, so no row is lost.
    if (!ok)
        return FALSE;
    std::remove(source);
    return TRUE;
}

bool AppendToFile(const CString& path, const CString& text)
{
    FILE* f = std::fopen(path.c_str(), "ab");
    if (!f)
        return false;
    const size_t n = static_cast<size_t>(text.GetLength());
    const bool written = std::fwrite(text.c_str(), 1, n, f) == n;
    // fclose may overwrite errno, so the reason of a failed write is kept and put back for the
    // caller.
    const int writeErrno = errno;
    const bool closed = std::fclose(f) == 0;
    if (!written)
        errno = writeErrno;
    return written && closed;
}
