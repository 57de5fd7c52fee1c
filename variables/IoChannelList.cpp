/*
 * Builds the display texts of an instrument's input and output channels and keeps the channels in
 * a fixed array of slots. Add creates a channel in the first empty slot and the list owns it until
 * RemoveAt or RemoveAll deletes it. A removed channel leaves a null slot between the others, so
 * the loops test each pointer. Texts are put together from language strings chosen by the type,
 * kind and sub-kind numbers.
 */
#include "state/IoChannelList.h"

#include "state/Instrument.h"
#include "platform/LangStrings.h"
#include "platform/Paths.h"
#include "platform/Profile.h"

int g_anComboVariableCodes[kComboVariableCapacity];

namespace {

CString TypeWord(int type)
{
    switch (type) {
    case 1: return LoadLangString(61266);
    case 2: return LoadLangString(61267);
    case 3: return LoadLangString(60226);
    default: return CString();
    }
}

// Kind 1 opens the analog output dialog, kind 2 the digital channel
// dialogs and kind 4 is a set point: the words follow what the dialogs edit.
CString KindWord(int kind)
{
    switch (kind) {
    case 1: return LoadLangString(61268);
    case 2: return LoadLangString(61274);
    case 3: return LoadLangString(60227);
    case 4: return LoadLangString(456);
    default: return CString();
    }
}

CString SubKindWord(int subkind)
{
    switch (subkind) {
    case 1: return LoadLangString(61269);
    case 2: return LoadLangString(61270);
    default: return CString();
    }
}

} // namespace

IoChannel::IoChannel(int type, int kind, int subkind, int number)
    : nType(type), nKind(kind), nSubKind(subkind), nNumber(number)
{
    BuildText();
}

void IoChannel::BuildText()
{
    CString kindPart = KindWord(nKind) + " " + FormatC("%d", nNumber);
    // Pads the middle column to at least ten characters: a seven-letter word, a blank and one
    // digit make nine, so one blank is added. Longer text is left uncut.
    while (kindPart.GetLength() < 10)
        kindPart += ' ';
    // The tabs separate the columns. The result is stored, so it keeps the words loaded at this
    // moment until BuildText runs again, which RefreshTexts does for the whole list.
    strText = TypeWord(nType) + "\t" + kindPart + "\t" + SubKindWord(nSubKind) + "\t";
}

CString IoChannel::GetTitle() const
{
    const CString today = LoadLangString(61222);
    // The wording of one loaded string stands in for the language and decides the word order. For
    // type 2, kind 1, sub-kind 2, number 3 the title reads kind, module, type, 3 if it matches,
    // otherwise type, module, kind, 3.
    const bool kindFirst = today == "Today" || today == "Heute" || today == "Mai nap";
    CString kind = KindWord(nKind);
    if (nSubKind == 2) {
        const CString module = LoadLangString(61270);
        kind = kindFirst ? kind + " " + module : module + " " + kind;
    }
    const CString type = TypeWord(nType);
    CString title = kindFirst ? kind + " " + type + " " : type + " " + kind + " ";
    return title + FormatC("%d", nNumber);
}

IoChannel* CIoChannelList::Add(int type, int kind, int subkind, int number)
{
    int slot = 0;
    while (slot < kSlots && m_apChannels[slot])
        ++slot;
    // The search ends at the first empty slot, and a slot number at or above kMaxChannels means
    // there is no room, so the caller must expect nullptr.
    if (slot >= kMaxChannels)
        return nullptr;
    IoChannel* p = new IoChannel(type, kind, subkind, number);
    m_apChannels[slot] = p;
    ++m_nCount;
    return p;
}

IoChannel* CIoChannelList::GetAt(int index) const
{
    if (index < 0 || index >= m_nCount || index >= kSlots)
        return nullptr;
    // May be null for a valid index whose channel was removed. The list still owns the object.
    return m_apChannels[index];
}

void CIoChannelList::RemoveAt(int index)
{
    if (index < 0 || index >= m_nCount || index >= kSlots || !m_apChannels[index])
        return;
    delete m_apChannels[index];
    m_apChannels[index] = nullptr;
}

void CIoChannelList::RemoveAll()
{
    for (int i = 0; i < kSlots; ++i)
        RemoveAt(i);
    // Must follow the loop: RemoveAt refuses an index at or above m_nCount, so clearing the count
    // first would leave the channels undeleted.
    m_nCount = 0;
    m_bBuiltFromIoCode = 0;
    m_bIdentityIoFlag = 0;
    m_bConfigurationRead = 0;
}

CString CIoChannelList::BuildSummary() const
{
    // Named by kind as the channel dialogs are: 1 analog, 2 digital, 4 set point.
    int analogIn = 0, analogOut = 0, digitalOut = 0, digitalIn = 0, moduleOut = 0, counters = 0, setPoints = 0;
    for (int i = 0; i < m_nCount && i < kSlots; ++i) {
        const IoChannel* p = m_apChannels[i];
        if (!p)
            continue;
        // The three numbers are matched together, so a channel counts in one group at most, and a
        // combination not listed here adds nothing.
        if (p->nType == 1 && p->nKind == 1 && p->nSubKind == 1) ++analogIn;
        else if (p->nType == 2 && p->nKind == 1 && p->nSubKind == 1) ++analogOut;
        else if (p->nType == 2 && p->nKind == 2 && p->nSubKind == 1) ++digitalOut;
        else if (p->nType == 1 && p->nKind == 2 && p->nSubKind == 1) ++digitalIn;
        else if (p->nType == 2 && p->nKind == 1 && p->nSubKind == 2) ++moduleOut;
        else if (p->nType == 3 && p->nKind == 3 && p->nSubKind == 1) ++counters;
        else if (p->nType == 2 && p->nKind == 4 && p->nSubKind == 1) ++setPoints;
    }

    CString languageIni = JoinPath(GetDataDirectory(), "language.ini");
    // A missing file or key gives language 1.
    int language = GetPrivateProfileInt("GENERAL", "LastLanguage", 1, languageIni);
    CString analog = LoadLangString(61236);
    CString digital = LoadLangString(61235);
    CString inputs = LoadLangString(61265);
    CString outputs = LoadLangString(61260);
    CString module = LoadLangString(61270);
    // Some languages put the direction word first.
    bool outputsFirst = language == 5 || outputs == "Usc.";

    CString summary;
    auto line = [&summary](int n, const CString& a, const CString& b) {
        // Each group ends in "; ", the last one included.
        summary += FormatC("%d", n) + " " + a + " " + b + "; ";
    };
    if (analogIn > 0) {
        if (language == 5) line(analogIn, inputs, analog);
        else line(analogIn, analog, inputs);
    }
    if (analogOut > 0) {
        if (outputsFirst) line(analogOut, outputs, analog);
        else line(analogOut, analog, outputs);
    }
    if (digitalOut > 0) {
        if (outputsFirst) line(digitalOut, outputs, digital);
        else line(digitalOut, digital, outputs);
    }
    if (digitalIn > 0)
        line(digitalIn, digital, inputs);
    if (moduleOut > 0)
        line(moduleOut, analog, module + " " + outputs);
    // Counters and set points have a line each, so an instrument with only
    // those is not taken for one without channels.
    const CString counterWord = LoadLangString(60228) + LoadLangString(60229);
    if (counters > 0)
        line(counters, counterWord, inputs);
    if (setPoints > 0)
        summary += FormatC("%d", setPoints) + " " + LoadLangString(457) + "; ";
    return summary.IsEmpty() ? CString("None") : summary;
}

BOOL CIoChannelList::HasModuleDigitalChannels() const
{
    for (int i = 0; i < m_nCount && i < kSlots; ++i) {
        const IoChannel* p = m_apChannels[i];
        // Tests kind 1 with sub-kind 2, whatever the type, and stops at the first match.
        if (p && p->nKind == 1 && p->nSubKind == 2)
            return TRUE;
    }
    return FALSE;
}

void CIoChannelList::RefreshTexts()
{
    for (int i = 0; i < m_nCount && i < kSlots; ++i) {
        if (m_apChannels[i])
            m_apChannels[i]->BuildText();
    }
}
