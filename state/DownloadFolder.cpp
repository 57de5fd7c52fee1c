/*
 * Works out the default download folder from a replaceable source and creates it on request.
 */
#include "state/DownloadFolder.h"

#include <cstdlib>

#include "platform/Paths.h"

namespace {
CString (*g_pfnDocumentsFolder)() = nullptr;
}

void SetDocumentsFolderSource(CString (*source)()) { g_pfnDocumentsFolder = source; }

CString DefaultDownloadFolder()
{
    // An unset source or an empty answer falls through to HOME, and an unset HOME to an empty
    // base.
    CString documents = g_pfnDocumentsFolder ? g_pfnDocumentsFolder() : CString();
    if (documents.IsEmpty()) {
        const char* home = std::getenv("HOME");
        documents = home ? home : "";
    }
    return JoinPath(documents, "Korvane");
}

void MakeDefaultDownloadFolder(const CString& folder)
{
    if (folder == DefaultDownloadFolder())
        MakeDirectories(folder);
}
