/*
 * Keeps the window texts by number and finds the language files that can replace them. The
 * built-in texts fill the table first and a language file then overlays single entries, so a text
 * missing from the file still shows its built-in wording. FindFiles has to run before Load,
 * because it sets the folder and the two lists that belong together: names[i] is the shown name of
 * the file in m_files[i - 1].
 */
#include "loaders/mirelo/LanguageTable.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "platform/Paths.h"

namespace {

// The position is the number that language files use, so a text inserted in the middle would
// renumber those after it. A new text at the end needs kBuiltInTexts raised with it. Neighbouring
// literals without a comma between them form one entry.
const char* const kBuiltIn[kBuiltInTexts + 1] = {
    "",
    "Mirelo Loader v.2.00 client",
    "Baud Rate:",
    "CPU Type:",
    "COM Port:",
    "ROM-IMAGE: none",
    "Idle...",
    "ROM-IMAGE: ",
    "Warning",
    "Abort Upgrading Process?",
    "Init Communication Parameters...",
    "Download Failure! Please check the target instrument and/or the program settings!",
    "ERROR",
    "&Download",
    "Sincronising with CPU...",
    "Preparing Boot Kernel...",
    "Erase FROM...",
    "Upload Boot Kernel",
    "Prepare ROM image...",
    "Download ROM Image",
    "Done",
    "Instrumment FROM upgrade OK. Please restart the instrumment.",
    "S-Record Files",
    "All Files",
    "Abort",
    "COM Settings:",
    "CPU Selection:",
    "Status:",
    "&Open",
    "-",
    "&Exit",
    // Captions of two failure messages: never a bare "-".
    "Boot kernel error",
    "Block rejected",
    // What the flash holds when an upgrade stops, and in the abort question.
    "The instrument's flash memory was not erased.",
    "The flash memory was erased and holds none of the image's blocks (to send: {total}): start the upgrade again "
    "(Download) before using the instrument.",
    "The flash memory was erased and holds only the first {done} of the image's blocks (0x0 to {last}; to send: "
    "{total}): start the upgrade again (Download) before using the instrument.",
    "The upgrade was stopped.",
    "Nothing has been erased yet: stopping now leaves the instrument's flash memory as it was.",
    // Every block acknowledged, the last one's late answer still awaited.
    "The flash memory was erased and all {total} of the image's blocks (0x0 to {last}) were acknowledged.",
    // A block sent and not yet answered: the flash may hold it or not.
    "The flash memory was erased and holds none of the image's blocks (to send: {total}) except perhaps block "
    "{block} (address {at}), which is being written.",
    "The flash memory was erased and holds the first {done} of the image's blocks (0x0 to {last}; to send: {total}) "
    "and perhaps block {block} (address {at}), which is being written.",
    "Start the upgrade again (Download) before using the instrument.",
};

// The index operator returns a reference, so the empty answer needs an object that outlives the
// call.
const CString kEmpty;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

CLanguageTable::CLanguageTable() { Reset(); }

const char* CLanguageTable::BuiltIn(int n) { return (n >= 1 && n <= kBuiltInTexts) ? kBuiltIn[n] : ""; }

const CString& CLanguageTable::operator[](int n) const
{
    return (n >= 0 && n < kLanguageEntries) ? strings[n] : kEmpty;
}

void CLanguageTable::Reset()
{
    strings[0].Empty();
    strings[200].Empty();
    // Numbers without a built-in text, 42 to 199, keep this "-"; the loop below replaces 1 to 41.
    for (int n = 1; n < 200; ++n)
        strings[n] = "-";
    for (int n = 1; n <= kBuiltInTexts; ++n)
        strings[n] = kBuiltIn[n];
}

int CLanguageTable::FindFiles(const CString& dir)
{
    folder = dir;
    for (CString& n : names)
        n.Empty();
    m_files.clear();
    std::vector<std::string> found;
    std::error_code ec;
    // A folder that cannot be opened sets ec and gives an empty range instead of an exception.
    for (const auto& e : std::filesystem::directory_iterator(dir.str(), ec)) {
        std::string name = e.path().filename().string();
        if (e.is_regular_file(ec) && name.size() > 4 && CString(name.substr(name.size() - 4)).CompareNoCase(".lng") == 0)
            found.push_back(name);
    }
    // Directory order is unspecified; sorting keeps the numbers of the languages the same from run
    // to run while the files stay the same.
    std::sort(found.begin(), found.end());
    if (found.empty())
        return 0;
    // The names table holds 20 languages; further files are not offered.
    if (found.size() > kLanguageNames - 1)
        found.resize(kLanguageNames - 1);
    // "GERMAN.LNG" as the first file becomes names[1] = "German", while m_files[0] keeps the
    // spelling needed to open it. names[0] stays empty.
    for (size_t i = 0; i < found.size(); ++i) {
        std::string n = found[i].substr(0, found[i].size() - 4);
        for (char& c : n)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!n.empty())
            n[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(n[0])));
        names[i + 1] = n;
        m_files.push_back(found[i]);
    }
    return static_cast<int>(found.size()) + 1;
}

BOOL CLanguageTable::Load(const CString& name)
{
    // Done before anything can fail, so an unknown or unreadable language leaves the built-in
    // texts.
    Reset();
    if (name.IsEmpty())
        return FALSE;
    // The listed name may differ in case from its file.
    CString file = name + ".lng";
    for (size_t i = 0; i < m_files.size(); ++i)
        if (names[i + 1] == name)
            file = m_files[i];
    std::ifstream in(JoinPath(folder, file).str(), std::ios::binary);
    if (!in)
        return FALSE;
    std::string line;
    while (std::getline(in, line)) {
        // The limit includes the six characters of "#NNN#=", which leaves 193 bytes of text.
        if (line.size() > 199)
            line.resize(199);
        if (line.size() < 6 || line[0] != '#' || !IsDigit(line[1]) || !IsDigit(line[2]) || !IsDigit(line[3]) ||
            line[4] != '#' || line[5] != '=')
            continue;
        // "#013#=Laden" gives 0 + 10 + 3 = 13 and replaces "&Download". Numbers from 201 up are
        // skipped.
        int n = (line[1] - '0') * 100 + (line[2] - '0') * 10 + (line[3] - '0');
        if (n >= kLanguageEntries)
            continue;
        // Files are read in binary, so a carriage return from a Windows line ending is still there
        // and is cut off here.
        std::string text = line.substr(6);
        size_t end = text.find_first_of("\r\n");
        if (end != std::string::npos)
            text.resize(end);
        // An entry left empty keeps the built-in text: no blank button.
        if (text.find_first_not_of(" \t") == std::string::npos)
            continue;
        // When a number occurs twice, the later line wins.
        strings[n] = text;
    }
    return TRUE;
}
