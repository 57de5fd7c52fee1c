#include "loaders/vardok/VardokTexts.h"

#include <fstream>
#include <string>
#include <vector>

#include "platform/Paths.h"

namespace {

const char* const kBuiltIn[kVardokTextCount + 1] = {
    "",
    "Vardok 2.01M",
    "Port Settings",
    "LPT port",
    "File Name",
    "Upload Settings",
    "Enable Write Check",
    "Enable Erase Check",
    "Enable FROM Detection",
    "Status:",
    "About",
    "Download",
    "Exit",
    "Open",
    "Erase error at address:",
    "Writte error at address",
    "BDM Communication error",
    "File Open error",
    "Please select memory map file!",
    "Please select FROM type!",
    "FROM Succesfuly updated!",
    "BDM status: ON",
    "BDM status: OFF",
    "BDM power: ON",
    "BDM power: OFF",
    "Chip Select",
    "Erasing FROM",
    "Detecting FROM",
    "Downloading",
    "Idle...",
    "Erase Check",
    "Write Check",
    "FROM Type:",
    // Beyond the texts the file format began with: a window never shows an
    // empty text when the language file lacks them. 33 to 36: what the
    // flash holds when a download stops after the erase.
    "The flash memory was erased and holds none of the map's words (to program: {total}): start the download again "
    "before using the instrument.",
    "The flash memory was erased and holds only the first {done} of the map's words (up to address {last}; to "
    "program: {total}): start the download again before using the instrument.",
    "The download was stopped.",
    "Nothing has been erased yet: stopping now leaves the flash memory as it was.",
    "A download is running. Stop it?",
    "Vardok",
    // 39 and 40: the flash with every word of the map in, and after an
    // erase that was cut short.
    "The flash memory was erased and holds all {total} of the map's words (up to address {last}): nothing is left "
    "to program.",
    "The flash memory may be partly erased and holds none of the map's words (to program: {total}): start the "
    "download again before using the instrument.",
    "-",
    "Vardok 2.01M - flash programmer for the parallel-port debug cable",
    "Abort",
    "Memory map files (*.rnd)|*.rnd|All files (*.*)|*.*||",
};

const CString kEmpty;

// Lines as the file holds them: pieces of at most 199 characters; a line end
// (LF, or CR LF) becomes one trailing blank.
std::vector<CString> ReadLines(std::ifstream& in, int maxLines)
{
    std::vector<CString> lines;
    std::string line;
    while (static_cast<int>(lines.size()) < maxLines && std::getline(in, line)) {
        bool ended = !in.eof();
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
            ended = true;
        }
        for (char& c : line)
            if (c == '\r' || c == '\n')
                c = ' ';
        if (ended)
            line += ' ';
        size_t off = 0;
        do {
            lines.emplace_back(line.substr(off, 199));
            off += 199;
        } while (off < line.size() && static_cast<int>(lines.size()) < maxLines);
    }
    return lines;
}

} // namespace

CVardokTexts::CVardokTexts() { AssignBuiltIns(); }

const char* CVardokTexts::BuiltIn(int n) { return (n >= 1 && n <= kVardokTextCount) ? kBuiltIn[n] : ""; }

const CString& CVardokTexts::operator[](int n) const
{
    return (n >= 1 && n <= kVardokTextCount) ? m_text[static_cast<size_t>(n)] : kEmpty;
}

void CVardokTexts::Set(int n, const CString& text)
{
    if (n >= 1 && n <= kVardokTextCount)
        m_text[static_cast<size_t>(n)] = text;
}

void CVardokTexts::AssignBuiltIns()
{
    for (int n = 1; n <= kVardokTextCount; ++n)
        m_text[static_cast<size_t>(n)] = kBuiltIn[n];
}

void CVardokTexts::Load(const CString& folder, const CString& fileName,
                        const std::function<void(const CString&)>& onError)
{
    auto before = m_text;
    AssignBuiltIns();
    std::ifstream in(JoinPath(folder, fileName).str(), std::ios::binary);
    if (fileName.IsEmpty() || !in) {
        if (onError)
            onError("Unable to open language files!");
        return;
    }
    std::vector<CString> lines = ReadLines(in, kVardokTextCount);
    for (size_t i = 0; i < lines.size(); ++i) {
        // A line left empty keeps the built-in text: no blank label. Lines
        // 33 to 36, 39 and 40 were once kept as "-": such a file keeps
        // their built-ins.
        CString text = lines[i];
        text.TrimRight();
        const int n = static_cast<int>(i) + 1;
        const bool placeholder = ((n >= 33 && n <= 36) || n == 39 || n == 40) && text == "-";
        if (!text.IsEmpty() && !placeholder)
            m_text[i + 1] = lines[i];
    }
    if (static_cast<int>(lines.size()) < kVardokTextCount) {
        if (fileName.CompareNoCase("english.lng") == 0) {
            // The fall-back itself is short: keep the built-in texts.
            m_text = before;
            AssignBuiltIns();
            return;
        }
        Load(folder, "english.lng", onError);
    }
}
