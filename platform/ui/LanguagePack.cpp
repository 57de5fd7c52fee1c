/*
 * Loads a language pack, a zip archive of string tables, accelerator tables, images and XRC
 * resource files, and builds dialogs, menus and bitmaps from it. Load reads the bytes and hands
 * each archive entry to AddFile, which picks a parser by file name and stores the result in a
 * Contents object that packs with identical bytes share. Resource files are normally only outlined
 * at that point. Their trees are parsed when CreateDialog, LoadMenuBar or LoadMenu first asks for
 * a name, so those calls go through LoadXrcObject before they turn to the toolkit. SetLanguagePack
 * installs one pack as current and fills the program's Latin-1 string table from it.
 */
#include "platform/ui/LanguagePack.h"

#include <cstdint>
#include <cstring>

#include <expat.h>

#include <wx/button.h>
#include <wx/ffile.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/module.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>
#include <wx/zipstrm.h>

#include "platform/BmpRle.h"
#include "platform/LangStrings.h"
#include "platform/ui/FormLayout.h"

namespace {

// Collects what wx reports through wxLogError/wxLogWarning while a pack is
// read, so the reason reaches the caller instead of a message box.
class LogCapture : public wxLog {
public:
    // The object is the active log target for exactly its own lifetime. Nested captures, such as
    // the one in AddXrc inside that of ParseArchive, must therefore end in reverse order, which
    // scoping gives.
    LogCapture() { m_previous = wxLog::SetActiveTarget(this); }
    ~LogCapture() override { wxLog::SetActiveTarget(m_previous); }
    wxString Text() const { return m_text; }

protected:
    void DoLogTextAtLevel(wxLogLevel level, const wxString& msg) override
    {
        // Lower levels are more severe, so this keeps errors and warnings and drops information
        // and debug messages.
        if (level > wxLOG_Warning)
            return;
        if (!m_text.empty())
            m_text += "; ";
        m_text += msg;
    }

private:
    wxLog* m_previous = nullptr;
    wxString m_text;
};

// Decodes one UTF-8 sequence at s[i]; -1 for a malformed one (i still advances).
long DecodeUtf8(const std::string& s, size_t& i)
{
    // Plain char may be signed; without the cast, bytes from 0x80 up would turn negative and fail
    // the mask tests.
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i++);
    if (c < 0x80)
        return c;
    int more;
    long cp;
    long min;
    // The lead byte tells how many continuation bytes follow, and min is the smallest code point
    // that needs that length. For the bytes C3 A9, cp starts as 3 and becomes (3 << 6) | 0x29 =
    // 0xE9.
    if ((c & 0xE0) == 0xC0) {
        more = 1; cp = c & 0x1F; min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        more = 2; cp = c & 0x0F; min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        more = 3; cp = c & 0x07; min = 0x10000;
    } else {
        return -1;
    }
    for (int k = 0; k < more; ++k) {
        // The offending byte is not consumed, so the next call starts decoding at it and a damaged
        // sequence does not swallow the character after it.
        if (i >= s.size() || (byte(i) & 0xC0) != 0x80)
            return -1;
        cp = (cp << 6) | (byte(i++) & 0x3F);
    }
    // Refuses overlong forms (C0 80 would give 0, below its minimum of 0x80), values beyond the
    // Unicode range and the surrogate halves.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return -1;
    return cp;
}

bool IsValidUtf8(const std::string& s)
{
    for (size_t i = 0; i < s.size();)
        if (DecodeUtf8(s, i) < 0)
            return false;
    return true;
}

// Decimal id of at most 5 digits (the resource ids are 16-bit); -1 otherwise.
long ParseId(const std::string& text)
{
    // The length limit keeps the sum at 99999 or less, so it cannot overflow; 65536 to 99999 are
    // refused at the end. Leading zeros are accepted, so "007" gives 7.
    if (text.empty() || text.size() > 5)
        return -1;
    long v = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9')
            return -1;
        v = v * 10 + (ch - '0');
    }
    return v <= 65535 ? v : -1;
}

bool StartsWith(const std::string& s, const char* prefix)
{
    // Searching backwards from position 0 can match only at the start, so the rest of the string
    // is not scanned.
    return s.rfind(prefix, 0) == 0;
}

bool EndsWith(const std::string& s, const char* suffix)
{
    std::string suf(suffix);
    return s.size() >= suf.size() && s.compare(s.size() - suf.size(), suf.size(), suf) == 0;
}

// Accepts both LF and CRLF endings. Empty lines inside the text are kept so that an index still
// matches the line number in the file, but a closing line break adds no extra line: "a\r\n\nb\n"
// gives "a", "" and "b".
std::vector<std::string> SplitLines(const std::string& data)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // A UTF-8 byte order mark is not part of the first line.
    if (StartsWith(data, "\xEF\xBB\xBF"))
        start = 3;
    while (start < data.size()) {
        size_t end = data.find('\n', start);
        if (end == std::string::npos)
            end = data.size();
        std::string line = data.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// Takes the zero-based index of SplitLines and reports it counting from 1, as editors do.
wxString Where(const std::string& name, size_t lineIndex)
{
    return wxString::Format("%s line %zu", wxString::FromUTF8(name), lineIndex + 1);
}

std::unique_ptr<CLanguagePack>& CurrentPack()
{
    static std::unique_ptr<CLanguagePack> pack;
    return pack;
}

// Frees the current pack while the toolkit is still up.
class CLanguagePackModule : public wxModule {
public:
    bool OnInit() override { return true; }
    void OnExit() override { CurrentPack().reset(); }

private:
    wxDECLARE_DYNAMIC_CLASS(CLanguagePackModule);
};

wxIMPLEMENT_DYNAMIC_CLASS(CLanguagePackModule, wxModule);

wxAssertHandler_t g_previousAssertHandler = nullptr;

// Only the assertion with exactly this message is dropped. Other reports go on to the handler that
// was active before, if there was one.
void DropCommandIdReport(const wxString& file, int line, const wxString& func, const wxString& cond,
                         const wxString& msg)
{
    if (msg == "invalid itemid value")
        return;
    if (g_previousAssertHandler)
        g_previousAssertHandler(file, line, func, cond, msg);
}

// The caller must make sure that at + bytes lies within the data. The bytes 36 04 00 00 give 0x436
// = 1078, the pixel offset of an 8-bit bitmap with a 40-byte header and a full palette.
uint32_t LittleEndian(const std::string& d, size_t at, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(d[at + static_cast<size_t>(i)]);
    return v;
}

// What the headers of a bitmap file say, as far as the run-length reader needs it.
struct BmpLayout {
    // IsWholeBmp fills this only after the header checks have passed; height is stored as a
    // positive row count.
    int width = 0, height = 0, bits = 0;
    uint32_t compression = 0, pixelsAt = 0, paletteAt = 0, paletteEntries = 0, paletteEntrySize = 4;
};

// Whether the bytes are a bitmap file whose headers agree with its size:
// the toolkit's reader trusts them and fails on an assertion otherwise.
bool IsWholeBmp(const std::string& d, BmpLayout* layout = nullptr)
{
    constexpr size_t kFileHeader = 14;
    // The 26 bytes cover the file header and the smallest info header, so the offset and size
    // fields below can be read.
    if (d.size() < kFileHeader + 12 || d[0] != 'B' || d[1] != 'M')
        return false;
    const uint32_t pixelsAt = LittleEndian(d, 10, 4);
    const uint32_t infoSize = LittleEndian(d, 14, 4);
    if (infoSize != 12 && infoSize != 40 && infoSize != 52 && infoSize != 56 && infoSize != 108 && infoSize != 124)
        return false;
    // The longer headers hold fields up to offset 50, so their full length must be present before
    // those are read.
    if (d.size() < kFileHeader + infoSize)
        return false;
    int64_t width, height;
    uint32_t planes, bits, compression = 0, colours = 0;
    // The 12-byte header has 16-bit fields and no compression or colour count, so those keep their
    // zeros.
    if (infoSize == 12) {
        width = LittleEndian(d, 18, 2);
        height = static_cast<int16_t>(LittleEndian(d, 20, 2));
        planes = LittleEndian(d, 22, 2);
        bits = LittleEndian(d, 24, 2);
    } else {
        width = static_cast<int32_t>(LittleEndian(d, 18, 4));
        height = static_cast<int32_t>(LittleEndian(d, 22, 4));
        planes = LittleEndian(d, 26, 2);
        bits = LittleEndian(d, 28, 2);
        compression = LittleEndian(d, 30, 4);
        colours = LittleEndian(d, 46, 4);
    }
    // A negative height marks rows stored top to bottom. The 64-bit type lets even the lowest
    // 32-bit value be negated without overflow.
    const int64_t rows = height < 0 ? -height : height;
    constexpr int64_t kMaxSide = 8192;
    // The side limit also bounds the size sums below: at 8192 by 8192 and 32 bits the pixels take
    // 268435456 bytes, which fits an int as well.
    if (width < 1 || width > kMaxSide || rows < 1 || rows > kMaxSide || planes != 1)
        return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return false;
    // Compression 1 is run-length coding for 8-bit pixels, 2 the same for 4-bit pixels, and 3 uses
    // colour masks with 16 or 32 bits. Run-length images must be stored bottom-up, which AddImage
    // relies on when it flips the rows.
    const bool rle = compression == 1 || compression == 2;
    if (compression > 3 || (compression == 1 && bits != 8) || (compression == 2 && bits != 4)
        || (compression == 3 && bits != 16 && bits != 32) || (rle && height < 0))
        return false;
    // A colour count of 0 means the full palette for the depth: 8 bits give 256 entries, or 1024
    // bytes at 4 bytes each.
    const uint64_t paletteEntries = bits <= 8 ? (colours ? colours : (1u << bits)) : colours;
    if (paletteEntries > 256 && bits <= 8)
        return false;
    const uint64_t paletteBytes = paletteEntries * (infoSize == 12 ? 3 : 4);
    if (pixelsAt < kFileHeader + infoSize || pixelsAt > d.size())
        return false;
    // For indexed images the palette must end before the pixels begin, so palette look-ups stay
    // inside the file.
    if (bits <= 8 && kFileHeader + infoSize + paletteBytes > pixelsAt)
        return false;
    if (layout) {
        layout->width = static_cast<int>(width);
        layout->height = static_cast<int>(rows);
        layout->bits = static_cast<int>(bits);
        layout->compression = compression;
        layout->pixelsAt = pixelsAt;
        layout->paletteAt = static_cast<uint32_t>(kFileHeader + infoSize);
        layout->paletteEntries = static_cast<uint32_t>(paletteEntries);
        layout->paletteEntrySize = infoSize == 12 ? 3 : 4;
    }
    // The length of run-length data is known only after decoding, so here it is enough that some
    // data follows; DecodeBmpRle is given the remaining size.
    if (rle)
        return pixelsAt < d.size();
    // Rows are padded to a multiple of 4 bytes: 5 pixels at 24 bits are 120 bits, and (120 + 31) /
    // 32 * 4 = 16 bytes.
    const uint64_t stride = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
    return pixelsAt + stride * static_cast<uint64_t>(rows) <= d.size();
}

// What a resource file declares, read without building its tree: building
// the trees of every template is most of the cost of opening a pack, and a
// program builds only a few of its dialogs.
struct XrcOutline {
    std::string rootName;
    bool hasVersion = false;
    std::string version;
    // Objects right below the root that carry a name: (class, name, object_ref).
    struct Top {
        std::string cls, name;
        bool ref;
    };
    std::vector<Top> top;
    bool idRanges = false;           // an ids-range right below the root
    std::vector<std::string> names;  // every object's name, at any depth
    std::vector<std::string> refs;   // what its object_refs point at
    // Number of elements open at the moment: 0 when the root's start tag arrives, 1 for its direct
    // children.
    int depth = 0;
};

// Expat passes attributes as one array of alternating names and values closed by a null, hence the
// step of two.
const char* FindAttr(const XML_Char** attrs, const char* key)
{
    for (int i = 0; attrs[i]; i += 2)
        if (std::strcmp(attrs[i], key) == 0)
            return attrs[i + 1];
    return nullptr;
}

// Called by expat for each start tag. The rules here must match the tree walk in AddXrc, which
// fills the same outline for files that expat cannot read; otherwise look-ups would depend on
// which parser was used.
void XMLCALL OutlineStart(void* user, const XML_Char* element, const XML_Char** attrs)
{
    auto* o = static_cast<XrcOutline*>(user);
    if (o->depth == 0) {
        o->rootName = element;
        if (const char* v = FindAttr(attrs, "version")) {
            o->hasVersion = true;
            o->version = v;
        }
    } else {
        const bool object = std::strcmp(element, "object") == 0;
        const bool ref = std::strcmp(element, "object_ref") == 0;
        if (o->depth == 1 && std::strcmp(element, "ids-range") == 0)
            o->idRanges = true;
        if (object || ref) {
            const char* name = FindAttr(attrs, "name");
            if (name) {
                o->names.emplace_back(name);
                if (o->depth == 1) {
                    const char* cls = FindAttr(attrs, "class");
                    // An absent class becomes an empty string, which AddXrc takes, for an
                    // object_ref, to mean that the class comes from the target.
                    o->top.push_back({cls ? cls : "", name, ref});
                }
            }
            if (ref)
                if (const char* target = FindAttr(attrs, "ref"))
                    o->refs.emplace_back(target);
        }
    }
    // Raised last, so the element itself is judged at its parent's depth; OutlineEnd takes it
    // back.
    ++o->depth;
}

void XMLCALL OutlineEnd(void* user, const XML_Char*)
{
    --static_cast<XrcOutline*>(user)->depth;
}

// False, with the parser's reason, when the text is not well-formed XML.
bool ReadOutline(const std::string& data, XrcOutline* outline, std::string* why)
{
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser) {
        *why = "out of memory";
        return false;
    }
    XML_SetUserData(parser, outline);
    XML_SetElementHandler(parser, OutlineStart, OutlineEnd);
    // The whole text is passed as the final piece, so expat also reports a document that breaks
    // off early.
    const bool ok = XML_Parse(parser, data.data(), static_cast<int>(data.size()), XML_TRUE) == XML_STATUS_OK;
    if (!ok)
        *why = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " +
               std::to_string(XML_GetCurrentLineNumber(parser));
    // The error text above is taken from the parser and therefore has to be built before this
    // call.
    XML_ParserFree(parser);
    return ok;
}

} // namespace

void AllowWindowsCommandIds()
{
    // Installed again whenever someone else took the handler since: the
    // newcomer gets the other reports.
    const wxAssertHandler_t current = wxSetAssertHandler(DropCommandIdReport);
    // Without this test a second call would store our own handler as the previous one, and
    // forwarding a report would then call itself without end.
    if (current != DropCommandIdReport)
        g_previousAssertHandler = current;
}

// Gives exactly one byte per decoded sequence. C3 A9 becomes the single byte E9, while a character
// above 0xFF or a malformed sequence becomes one question mark.
std::string Utf8ToLatin1(const std::string& utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        long cp = DecodeUtf8(utf8, i);
        out += (cp >= 0 && cp <= 0xFF) ? static_cast<char>(cp) : '?';
    }
    return out;
}

// The parsed content of one archive, shared through shared pointers by packs with equal bytes. A
// resource file parsed for one of them is therefore parsed for the others too.
struct CLanguagePack::Contents {
    std::map<UINT, std::string> strings;                  // UTF-8
    std::map<int, std::vector<wxAcceleratorEntry>> accels;
    std::map<std::string, wxImage> images;                // "bitmap-2", "icon-6"
    // Objects and object_refs right below a file's root, by name, to refuse
    // two that could answer one look-up.
    struct TopObject {
        std::string what;  // "wxDialog:100"; "object_ref:100" when it takes its target's class
        bool anyClass;
        std::string file;
    };
    std::map<std::string, std::vector<TopObject>> xrcTop;
    std::unique_ptr<wxXmlResource> xrc = std::make_unique<wxXmlResource>(wxXRC_NO_RELOADING);

    // The resource files, in archive order, each parsed into the resource
    // set when something in it is first asked for.
    struct XrcFile {
        std::string name;
        std::string data;                     // until parsed
        std::unique_ptr<wxXmlDocument> doc;   // parsed already (read only by the toolkit's parser)
        std::vector<std::string> refs;
        // Set before parsing and kept after a failure, so a file is tried only once.
        bool loaded = false;
    };
    // The two name maps below hold positions in this vector, so files may be appended but not
    // removed or reordered.
    std::vector<XrcFile> xrcFiles;
    std::map<std::string, std::vector<size_t>> topNames;  // name -> files with a top-level object of it
    std::map<std::string, std::vector<size_t>> allNames;  // name -> files with an object of it anywhere
    bool idRanges = false;

    // The toolkit can build only classes whose handlers are registered, so this comes before
    // anything is requested from the set.
    Contents() { xrc->InitAllHandlers(); }
};

CLanguagePack::CLanguagePack() = default;

CLanguagePack::~CLanguagePack() = default;

bool CLanguagePack::HasString(UINT id) const
{
    return m_c->strings.count(id) != 0;
}

// Parses the files not yet loaded. A failure is not reported here; the caller notices it when a
// look-up finds nothing.
wxXmlResource& CLanguagePack::GetXmlResource()
{
    // Whoever takes the set itself may look for anything in it.
    LoadAllXrc(nullptr);
    return *m_c->xrc;
}

bool CLanguagePack::LoadAllXrc(wxString* error)
{
    std::vector<size_t> every(m_c->xrcFiles.size());
    for (size_t i = 0; i < every.size(); ++i)
        every[i] = i;
    return LoadXrcFiles(every, error);
}

bool CLanguagePack::LoadXrcFiles(const std::vector<size_t>& files, wxString* error)
{
    bool ok = true;
    // Used as a stack. Filling it in reverse makes the files come off the back in the order given,
    // which matters because the toolkit searches its files in the order they were parsed.
    std::vector<size_t> todo(files.rbegin(), files.rend());
    while (!todo.empty()) {
        Contents::XrcFile& file = m_c->xrcFiles[todo.back()];
        todo.pop_back();
        if (file.loaded)
            continue;
        // Marking the file first lets files that refer to each other come to an end instead of
        // queueing one another forever.
        file.loaded = true;
        LogCapture log;
        std::unique_ptr<wxXmlDocument> doc = std::move(file.doc);
        if (!doc) {
            doc = std::make_unique<wxXmlDocument>();
            wxMemoryInputStream in(file.data.data(), file.data.size());
            if (!doc->Load(in) || !doc->GetRoot())
                doc.reset();
            // The text is no longer needed once parsed; swapping with an empty string gives its
            // memory back, which clear would not promise.
            std::string().swap(file.data);
        }
        if (doc) {
            wxXmlNode* root = doc->GetRoot();
            // AddXrc lets a file without a version pass, so the set's common version is added here
            // before the toolkit reads the tree.
            if (!root->HasAttribute("version"))
                root->AddAttribute("version", "2.5.3.0");
        }
        // LoadDocument takes over the document, hence the release. The toolkit's own messages are
        // caught by the log above.
        if (!doc || !m_c->xrc->LoadDocument(doc.release(), wxString::FromUTF8(file.name))) {
            // Only the first failure is described; the remaining files are still parsed, and the
            // result is false.
            if (error && ok) {
                *error = wxString::FromUTF8(file.name) + ": cannot be loaded";
                if (!log.Text().empty())
                    *error += " (" + log.Text() + ")";
            }
            ok = false;
            continue;
        }
        // What its object_refs point at is looked for among the parsed files.
        for (const std::string& target : file.refs) {
            // The map of names at any depth is used because a reference may point at a nested
            // object. The files found go on top of the stack, so they are parsed before the rest
            // of the list.
            auto it = m_c->allNames.find(target);
            if (it != m_c->allNames.end())
                todo.insert(todo.end(), it->second.rbegin(), it->second.rend());
        }
    }
    return ok;
}

bool CLanguagePack::LoadXrcObject(const wxString& name, wxString* error)
{
    // The map's keys are UTF-8, so the name is converted the same way before the look-up.
    auto it = m_c->topNames.find(name.utf8_string());
    if (it != m_c->topNames.end())
        return LoadXrcFiles(it->second, error);
    // The toolkit finds only objects at the top of a file: no file can
    // have it, and the toolkit's own report says so.
    return true;
}

std::unique_ptr<CLanguagePack> CLanguagePack::Load(const wxString& path, wxString* error)
{
    AllowWindowsCommandIds();
    // AddImage decodes through these handlers, so they must be registered before the archive is
    // read. The check avoids adding a second one on later loads.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_BMP))
        wxImage::AddHandler(new wxBMPHandler);

    std::unique_ptr<CLanguagePack> pack(new CLanguagePack);
    pack->m_path = path;
    wxString reason;
    // On failure the caller gets null and, if it asked for one, a message that begins with the
    // pack's path.
    if (!pack->ReadArchive(&reason)) {
        if (error)
            *error = path + ": " + reason;
        return nullptr;
    }
    return pack;
}

bool CLanguagePack::ReadArchive(wxString* error)
{
    if (!wxFileExists(m_path)) {
        *error = "file not found";
        return false;
    }
    std::string bytes;
    {
        LogCapture log;
        wxFFile file(m_path, "rb");
        if (!file.IsOpened()) {
            *error = "cannot open the file";
            return false;
        }
        char buf[65536];
        size_t got;
        while ((got = file.Read(buf, sizeof buf)) > 0)
            bytes.append(buf, got);
        if (file.Error()) {
            *error = "cannot read the file";
            return false;
        }
    }
    // Packs parsed in this process, by the bytes they were parsed from. The
    // bytes are compared whole: a pack edited on disk is parsed afresh.
    static std::vector<std::pair<std::string, std::weak_ptr<Contents>>> parsed;
    for (auto it = parsed.begin(); it != parsed.end();) {
        std::shared_ptr<Contents> held = it->second.lock();
        // No pack uses this content any longer, so the entry and its copy of the bytes are dropped
        // during the search.
        if (!held) {
            it = parsed.erase(it);
            continue;
        }
        if (it->first == bytes) {
            m_c = std::move(held);
            return true;
        }
        ++it;
    }
    // The parsers write through m_c, so it must exist before they run. After a failure it is
    // reset, and the half-filled content never enters the list.
    m_c = std::make_shared<Contents>();
    if (!ParseArchive(bytes, error)) {
        m_c.reset();
        return false;
    }
    // The bytes move into the list as its key only now, because parsing still needed them. The
    // list holds the content weakly, so it lives only as long as some pack does.
    parsed.emplace_back(std::move(bytes), m_c);
    return true;
}

// Walks the archive once, in order, and stops at the first bad entry. What needs knowledge of the
// whole pack, such as the presence of strings or ambiguous references, is checked after the last
// entry.
bool CLanguagePack::ParseArchive(const std::string& bytes, wxString* error)
{
    LogCapture log;
    wxMemoryInputStream file(bytes.data(), bytes.size());
    wxZipInputStream zip(file);
    int entries = 0;
    for (;;) {
        std::unique_ptr<wxZipEntry> entry(zip.GetNextEntry());
        if (!entry)
            break;
        if (entry->IsDir())
            continue;
        std::string data;
        char buf[16384];
        while (zip.Read(buf, sizeof buf).LastRead() > 0)
            data.append(buf, zip.LastRead());
        // End of data is the normal state after reading an entry to its end; another state means
        // the entry could not be unpacked completely.
        if (zip.GetLastError() != wxSTREAM_EOF) {
            *error = "damaged archive entry " + entry->GetName(wxPATH_UNIX);
            return false;
        }
        if (!AddFile(entry->GetName(wxPATH_UNIX).utf8_string(), data, error))
            return false;
        ++entries;
    }
    // A file that is no zip archive yields no entries, so an empty archive and a foreign file end
    // in the same message.
    if (zip.GetLastError() != wxSTREAM_EOF || entries == 0) {
        *error = "not a language pack archive";
        if (!log.Text().empty())
            *error += " (" + log.Text() + ")";
        return false;
    }
    if (m_c->strings.empty()) {
        *error = "no string table (strings.txt)";
        return false;
    }
    // An id range numbers the controls named after it in any file parsed
    // after it, and the toolkit keeps the numbers of the last one parsed.
    if (m_c->idRanges)
        return LoadAllXrc(error);
    // An object_ref names an object the toolkit looks for in the files in
    // the order they were parsed: where two files hold such a name, every
    // file is parsed now, in archive order, so that the same one is found.
    for (const Contents::XrcFile& file : m_c->xrcFiles)
        for (const std::string& target : file.refs) {
            // If a file refers to "100" and two files contain an object of that name, parsing on
            // demand could make either one the first match.
            auto it = m_c->allNames.find(target);
            if (it != m_c->allNames.end() && it->second.size() > 1)
                return LoadAllXrc(error);
        }
    return true;
}

bool CLanguagePack::AddFile(const std::string& name, const std::string& data, wxString* error)
{
    // Folders inside the archive do not matter; only the part after the last slash selects the
    // parser, while messages show the full name.
    std::string base = name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1);
    auto badName = [&] {
        *error = "unexpected file name " + wxString::FromUTF8(name);
        return false;
    };
    // The main table and the extra ones fill the same map, so an id may appear in only one of
    // them.
    if (base == "strings.txt" || (StartsWith(base, "strings-") && EndsWith(base, ".txt")))
        return ParseStrings(name, data, error);
    if (EndsWith(base, ".xrc"))
        return AddXrc(name, data, error);
    if (StartsWith(base, "accel-")) {
        // Must come before the length sum below. Prefix and suffix cannot overlap, so the name has
        // at least 10 characters and the subtraction cannot wrap: "accel-128.txt" has 13, which
        // leaves 3 for "128".
        if (!EndsWith(base, ".txt"))
            return badName();
        long id = ParseId(base.substr(6, base.size() - 6 - 4));
        return id < 0 ? badName() : ParseAccelerators(static_cast<int>(id), name, data, error);
    }
    for (const char* kind : {"bitmap-", "icon-"}) {
        if (!StartsWith(base, kind))
            continue;
        size_t dot = base.rfind('.');
        if (dot == std::string::npos)
            return badName();
        std::string ext = base.substr(dot);
        std::string prefix(kind);
        long id = ParseId(base.substr(prefix.size(), dot - prefix.size()));
        bool extOk = ext == ".png" || (prefix == "bitmap-" && ext == ".bmp");
        if (id < 0 || !extOk)
            return badName();
        // The key is rebuilt from the number, so "bitmap-02.png" and "bitmap-2.bmp" both become
        // "bitmap-2" and are caught as duplicates.
        return AddImage(prefix + std::to_string(id), name, data, error);
    }
    // Anything else (a read-me, the pack author's notes) is not ours to judge.
    return true;
}

// Each line holds an id, a TAB and the text; empty lines and lines starting with # are passed
// over. Only the first TAB separates, so the text may contain more of them.
bool CLanguagePack::ParseStrings(const std::string& name, const std::string& data, wxString* error)
{
    std::vector<std::string> lines = SplitLines(data);
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        if (line.empty() || line[0] == '#')
            continue;
        size_t tab = line.find('\t');
        long id = tab == std::string::npos ? -1 : ParseId(line.substr(0, tab));
        if (id < 0) {
            *error = Where(name, n) + ": expected a string id, a TAB and the text";
            return false;
        }
        std::string text;
        for (size_t i = tab + 1; i < line.size(); ++i) {
            if (line[i] != '\\') {
                text += line[i];
                continue;
            }
            // A backslash at the end of the line has no partner; the zero then falls through to
            // the unknown escape error.
            char next = i + 1 < line.size() ? line[i + 1] : '\0';
            if (next == 'n')
                text += '\n';
            else if (next == 't')
                text += '\t';
            else if (next == '\\')
                text += '\\';
            else {
                *error = Where(name, n) + ": unknown escape (write \\\\ for a backslash)";
                return false;
            }
            // Steps over the escaped character; the loop's own increment steps over the backslash.
            ++i;
        }
        // Checked once here, so that LoadStringW and Utf8ToLatin1 can later convert the stored
        // text without finding malformed sequences.
        if (!IsValidUtf8(text)) {
            *error = Where(name, n) + ": text is not valid UTF-8";
            return false;
        }
        // emplace leaves an existing entry untouched and reports it, so a repeated id is an error
        // rather than a silent replacement.
        if (!m_c->strings.emplace(static_cast<UINT>(id), std::move(text)).second) {
            *error = Where(name, n) + wxString::Format(": string %ld defined twice", id);
            return false;
        }
    }
    return true;
}

bool CLanguagePack::ParseAccelerators(int id, const std::string& name, const std::string& data, wxString* error)
{
    std::vector<wxAcceleratorEntry> entries;
    std::vector<std::string> lines = SplitLines(data);
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        if (line.empty() || line[0] == '#')
            continue;
        size_t tab = line.find('\t');
        long command = tab == std::string::npos ? -1 : ParseId(line.substr(tab + 1));
        wxAcceleratorEntry entry;
        // Zero is refused along with malformed numbers, so an entry always carries a real command.
        if (command <= 0 || !entry.FromString(wxString::FromUTF8(line.substr(0, tab)))) {
            *error = Where(name, n) + ": expected a key (e.g. Ctrl+K), a TAB and a command id";
            return false;
        }
        // The text before the TAB supplied only the modifiers and the key; the command is added to
        // them here, so "Ctrl+K", a TAB and "300" send command 300.
        entry.Set(entry.GetFlags(), entry.GetKeyCode(), static_cast<int>(command));
        entries.push_back(entry);
    }
    if (!m_c->accels.emplace(id, std::move(entries)).second) {
        *error = wxString::Format("accelerator table %d defined twice", id);
        return false;
    }
    return true;
}

// Checks a resource file and notes which names it holds, without adding it to the toolkit's set;
// LoadXrcFiles does that later. The duplicate check works because the names of earlier files are
// already in Contents.
bool CLanguagePack::AddXrc(const std::string& name, const std::string& data, wxString* error)
{
    XrcOutline outline;
    std::string why;
    std::unique_ptr<wxXmlDocument> doc;
    if (!ReadOutline(data, &outline, &why)) {
        // The toolkit's parser knows encodings the plain one does not: it
        // has the last word on whether the file is XML.
        LogCapture log;
        doc = std::make_unique<wxXmlDocument>();
        wxMemoryInputStream in(data.data(), data.size());
        if (!doc->Load(in) || !doc->GetRoot()) {
            *error = wxString::FromUTF8(name) + ": not an XML resource file (" + wxString::FromUTF8(why) + ")";
            return false;
        }
        // Its outline, from the tree it built.
        outline = XrcOutline();
        wxXmlNode* root = doc->GetRoot();
        outline.rootName = root->GetName().utf8_string();
        outline.hasVersion = root->HasAttribute("version");
        outline.version = root->GetAttribute("version").utf8_string();
        // An explicit stack takes the place of recursion. It visits the last sibling first, which
        // does no harm because the names end up in maps; the depth is stored with each node
        // because only direct children of the root count as top-level.
        std::vector<std::pair<wxXmlNode*, int>> stack;
        for (wxXmlNode* node = root->GetChildren(); node; node = node->GetNext())
            stack.emplace_back(node, 1);
        while (!stack.empty()) {
            auto [node, depth] = stack.back();
            stack.pop_back();
            if (node->GetType() != wxXML_ELEMENT_NODE)
                continue;
            if (depth == 1 && node->GetName() == "ids-range")
                outline.idRanges = true;
            const bool ref = node->GetName() == "object_ref";
            if (node->GetName() == "object" || ref) {
                if (node->HasAttribute("name")) {
                    outline.names.push_back(node->GetAttribute("name").utf8_string());
                    if (depth == 1)
                        outline.top.push_back({node->GetAttribute("class").utf8_string(), outline.names.back(), ref});
                }
                if (ref && node->HasAttribute("ref"))
                    outline.refs.push_back(node->GetAttribute("ref").utf8_string());
            }
            for (wxXmlNode* child = node->GetChildren(); child; child = child->GetNext())
                stack.emplace_back(child, depth + 1);
        }
    }
    if (outline.rootName != "resource") {
        *error = wxString::FromUTF8(name) + ": not an XML resource file";
        return false;
    }
    // Every file of a pack is one resource set and must carry one version;
    // without it wx would read labels in its oldest syntax (the version is
    // added where the file is parsed).
    if (outline.hasVersion && outline.version != "2.5.3.0") {
        *error = wxString::FromUTF8(name) + ": resource version must be 2.5.3.0";
        return false;
    }
    // The toolkit answers a template's name and class with the first such
    // object at the top of the files it has parsed, and files are parsed as
    // they are first needed: two of them would make the answer depend on
    // what was opened first. Refuse them, as several authors add templates
    // to one pack. An object_ref without a class takes its target's, so it
    // may answer for any class.
    for (const XrcOutline::Top& top : outline.top) {
        const bool anyClass = top.ref && top.cls.empty();
        const std::string what = (anyClass ? std::string("object_ref") : top.cls) + ":" + top.name;
        std::vector<Contents::TopObject>& same = m_c->xrcTop[top.name];
        for (const Contents::TopObject& other : same) {
            // "wxDialog:100" and "wxMenu:100" can stand side by side, as a look-up names the
            // class. A second "wxDialog:100" is refused, and a class-free "object_ref:100" clashes
            // with either.
            if (!anyClass && !other.anyClass && other.what != what)
                continue;
            *error = wxString::FromUTF8(name) + ": " + wxString::FromUTF8(what) + " already defined in " +
                     wxString::FromUTF8(other.file);
            if (other.what != what)
                *error += " (" + wxString::FromUTF8(other.what) + ")";
            return false;
        }
        // Entered at once, so two equal objects within the same file are caught as well.
        same.push_back({what, anyClass, name});
    }
    m_c->idRanges = m_c->idRanges || outline.idRanges;
    // This is the position the file will take when it is appended below, so nothing may be added
    // to the vector in between.
    const size_t index = m_c->xrcFiles.size();
    auto note = [index](std::map<std::string, std::vector<size_t>>& names, const std::string& n) {
        std::vector<size_t>& files = names[n];
        // Indices arrive in rising order, so looking at the last entry is enough to list a file
        // once, even when it holds the name several times.
        if (files.empty() || files.back() != index)
            files.push_back(index);
    };
    for (const XrcOutline::Top& top : outline.top)
        note(m_c->topNames, top.name);
    for (const std::string& n : outline.names)
        note(m_c->allNames, n);
    Contents::XrcFile file;
    file.name = name;
    // A tree built for the encoding check is kept instead of the text, so the file is not parsed
    // twice.
    if (doc)
        file.doc = std::move(doc);
    else
        file.data = data;
    file.refs = std::move(outline.refs);
    m_c->xrcFiles.push_back(std::move(file));
    return true;
}

bool CLanguagePack::AddImage(const std::string& key, const std::string& name, const std::string& data, wxString* error)
{
    // The toolkit's own messages are silenced because the returned error names the file.
    wxLogNull quiet;
    BmpLayout layout;
    if (EndsWith(name, ".bmp") && !IsWholeBmp(data, &layout)) {
        *error = wxString::FromUTF8(name) + ": cannot decode the image (a damaged bitmap file)";
        return false;
    }
    wxImage image;
    if (EndsWith(name, ".bmp") && (layout.compression == 1 || layout.compression == 2)) {
        // The toolkit's reader does not hold the runs against the image:
        // run-length pixels reach it only as plain pixels read here.
        std::vector<unsigned char> indices;
        std::string why;
        if (!DecodeBmpRle(reinterpret_cast<const unsigned char*>(data.data()) + layout.pixelsAt,
                          data.size() - layout.pixelsAt, layout.width, layout.height, layout.bits, &indices, &why)) {
            *error = wxString::FromUTF8(name) + ": cannot decode the image (" + wxString::FromUTF8(why) + ")";
            return false;
        }
        // The pixels are left uninitialised because the loops below write each of them.
        image.Create(layout.width, layout.height, false);
        unsigned char* rgb = image.GetData();
        for (int row = 0; row < layout.height; ++row) {
            for (int x = 0; x < layout.width; ++x) {
                const unsigned index = indices[static_cast<size_t>(row) * static_cast<size_t>(layout.width) + static_cast<size_t>(x)];
                // The index comes from the pixel data and may exceed a short palette, so it is
                // checked before the palette is read with it.
                if (index >= layout.paletteEntries) {
                    *error = wxString::FromUTF8(name) + wxString::Format(": cannot decode the image (colour %u is not in its palette of %u)",
                                                                         index, layout.paletteEntries);
                    return false;
                }
                // With the palette at 54 and 4-byte entries, colour 2 is at 54 + 2 * 4 = 62.
                // Decoded row 0 is the bottom one: in an image 4 wide and 3 high its pixel 1 goes
                // to byte (2 * 4 + 1) * 3 = 27.
                const size_t entry = layout.paletteAt + static_cast<size_t>(index) * layout.paletteEntrySize;
                // Bottom-up rows, blue-green-red palette entries.
                unsigned char* px = rgb + (static_cast<size_t>(layout.height - 1 - row) * static_cast<size_t>(layout.width) + static_cast<size_t>(x)) * 3;
                px[0] = static_cast<unsigned char>(data[entry + 2]);
                px[1] = static_cast<unsigned char>(data[entry + 1]);
                px[2] = static_cast<unsigned char>(data[entry]);
            }
        }
    } else {
        wxMemoryInputStream in(data.data(), data.size());
        if (!image.LoadFile(in, EndsWith(name, ".bmp") ? wxBITMAP_TYPE_BMP : wxBITMAP_TYPE_PNG) || !image.IsOk()) {
            *error = wxString::FromUTF8(name) + ": cannot decode the image";
            return false;
        }
    }
    if (!m_c->images.emplace(key, std::move(image)).second) {
        *error = wxString::FromUTF8(name) + ": image " + wxString::FromUTF8(key) + " defined twice";
        return false;
    }
    return true;
}

// An unknown id gives an empty string, the same as an id with empty text; HasString tells the two
// apart.
wxString CLanguagePack::LoadStringW(UINT id) const
{
    auto it = m_c->strings.find(id);
    return it == m_c->strings.end() ? wxString() : wxString::FromUTF8(it->second);
}

std::map<UINT, CString> CLanguagePack::GetLatin1Table() const
{
    std::map<UINT, CString> table;
    // The source map is sorted by the same ids, so each entry belongs at the end and the hint
    // spares a search.
    for (const auto& [id, text] : m_c->strings)
        table.emplace_hint(table.end(), id, CString(Utf8ToLatin1(text)));
    return table;
}

// Builds the template into a dialog object the caller already owns. The file holding the template
// must be parsed first, and the id conventions and group boxes come last because they work on the
// finished controls.
bool CLanguagePack::CreateDialog(wxDialog* dlg, wxWindow* parent, int templateId, wxString* error)
{
    const wxString name = wxString::Format("%d", templateId);
    if (!LoadXrcObject(name, error))
        return false;
    LogCapture log;
    if (!m_c->xrc->LoadDialog(dlg, parent, name)) {
        if (error) {
            *error = wxString::Format("dialog template %d cannot be built", templateId);
            if (!log.Text().empty())
                *error += " (" + log.Text() + ")";
        }
        return false;
    }
    ApplyDialogIdConventions(dlg);
    FitGroupBoxes(dlg);
    return true;
}

// Returns null both when the resource file cannot be parsed and when it holds no such menu bar;
// the log capture keeps the toolkit's messages from the user.
wxMenuBar* CLanguagePack::LoadMenuBar(int id)
{
    const wxString name = wxString::Format("%d", id);
    if (!LoadXrcObject(name, nullptr))
        return nullptr;
    LogCapture log;
    return m_c->xrc->LoadMenuBar(nullptr, name);
}

wxMenu* CLanguagePack::LoadMenu(int id)
{
    const wxString name = wxString::Format("%d", id);
    if (!LoadXrcObject(name, nullptr))
        return nullptr;
    LogCapture log;
    return m_c->xrc->LoadMenu(name);
}

// A missing table and an empty one both return the default table; only the optional found flag
// tells them apart.
wxAcceleratorTable CLanguagePack::LoadAccelerators(int id, bool* found) const
{
    auto it = m_c->accels.find(id);
    if (found)
        *found = it != m_c->accels.end();
    if (it == m_c->accels.end() || it->second.empty())
        return wxAcceleratorTable();
    return wxAcceleratorTable(static_cast<int>(it->second.size()), it->second.data());
}

// Images stay decoded in the shared content and become bitmaps on first use, cached per pack
// object. A missing key returns an invalid bitmap and is not cached.
wxBitmap CLanguagePack::GetImage(const std::string& key) const
{
    auto cached = m_bitmapCache.find(key);
    if (cached != m_bitmapCache.end())
        return cached->second;
    auto it = m_c->images.find(key);
    if (it == m_c->images.end())
        return wxBitmap();
    wxBitmap bitmap(it->second);
    m_bitmapCache.emplace(key, bitmap);
    return bitmap;
}

// Returns an invalid icon when the pack has no such image, so callers should test it with IsOk.
wxIcon CLanguagePack::LoadIcon(int id) const
{
    wxIcon icon;
    wxBitmap bitmap = GetImage("icon-" + std::to_string(id));
    if (bitmap.IsOk())
        icon.CopyFromBitmap(bitmap);
    return icon;
}

wxBitmap CLanguagePack::LoadBitmap(int id) const
{
    return GetImage("bitmap-" + std::to_string(id));
}

void ApplyDialogIdConventions(wxDialog* dlg)
{
    dlg->SetAffirmativeId(IDOK);
    dlg->SetEscapeId(IDCANCEL);
    // Windows sends IDOK on Enter when no button is the default one.
    if (!dlg->GetDefaultItem())
        if (auto* ok = FindControl<wxButton>(dlg, IDOK))
            ok->SetDefault();
}

namespace {

// Goes depth first, so nested groups are settled before the one around them. Items holding a
// window or a spacer have no inner sizer and are skipped, and a box is touched only when its state
// changes.
void FitGroupBoxesOf(wxSizer* sizer)
{
    for (wxSizerItem* item : sizer->GetChildren()) {
        wxSizer* inner = item->GetSizer();
        if (!inner)
            continue;
        FitGroupBoxesOf(inner);
        if (auto* group = dynamic_cast<wxStaticBoxSizer*>(inner)) {
            const bool anyShown = group->AreAnyItemsShown();
            if (group->GetStaticBox()->IsShown() != anyShown)
                group->GetStaticBox()->Show(anyShown);
        }
    }
}

} // namespace

void FitGroupBoxes(wxWindow* dlg)
{
    if (wxSizer* sizer = dlg ? dlg->GetSizer() : nullptr)
        FitGroupBoxesOf(sizer);
}

wxSizerItem* SizerItemBefore(wxWindow* window)
{
    wxSizer* sizer = window ? window->GetContainingSizer() : nullptr;
    if (!sizer)
        return nullptr;
    // Trails the loop by one item, so it is still null when the first item matches. The item
    // returned may hold a sizer or a spacer instead of a window.
    wxSizerItem* before = nullptr;
    for (wxSizerItem* item : sizer->GetChildren()) {
        if (item->GetWindow() == window)
            return before;
        before = item;
    }
    return nullptr;
}

// Direct children are all tried before any of them is searched, so a control directly in the
// dialog wins over one with the same id in a panel. Top-level children are skipped because another
// dialog owned by this one may have its own IDOK or IDCANCEL.
wxWindow* FindControlWindow(wxWindow* dlg, int id)
{
    if (!dlg)
        return nullptr;
    for (wxWindow* child : dlg->GetChildren()) {
        if (child->IsTopLevel())
            continue;
        if (child->GetId() == id)
            return child;
    }
    // Controls inside static boxes or panels of the template.
    for (wxWindow* child : dlg->GetChildren()) {
        if (child->IsTopLevel())
            continue;
        if (wxWindow* found = FindControlWindow(child, id))
            return found;
    }
    return nullptr;
}

// The pointer is null when no pack is installed; the holder keeps ownership, and the pointer is
// valid until the next SetLanguagePack or the toolkit's shutdown.
CLanguagePack* GetLanguagePack()
{
    return CurrentPack().get();
}

CLanguagePack* SetLanguagePack(std::unique_ptr<CLanguagePack> pack)
{
    // The table is built before the move below, which empties the argument. A null pack clears the
    // table as well, so the strings and the current pack change together.
    SetLangStringTable(pack ? pack->GetLatin1Table() : std::map<UINT, CString>());
    CurrentPack() = std::move(pack);
    return CurrentPack().get();
}

wxString LoadLangStringW(UINT id)
{
    // The pack is asked first because it holds the full Unicode text, whereas the table behind
    // LoadLangString has question marks for characters beyond Latin-1.
    if (CLanguagePack* pack = GetLanguagePack())
        return pack->LoadStringW(id);
    return wxString(LoadLangString(id).c_str(), wxConvISO8859_1);
}
