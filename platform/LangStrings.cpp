#include "platform/LangStrings.h"

namespace {
std::map<UINT, CString>& Table()
{
    static std::map<UINT, CString> table;
    return table;
}
} // namespace

CString LoadLangString(UINT id)
{
    auto it = Table().find(id);
    return it == Table().end() ? CString() : it->second;
}

void SetLangStringTable(std::map<UINT, CString> table) { Table() = std::move(table); }

void SetLangString(UINT id, const CString& text) { Table()[id] = text; }
