#pragma once
// Where downloads go until the user chooses a folder: "Korvane" in the
// user's documents, never the installation, which is read-only once installed.
#include "platform/CString.h"

// The window layer tells where the user's documents are; without it the
// home folder stands in.
void SetDocumentsFolderSource(CString (*source)());

CString DefaultDownloadFolder();
// Makes the folder when it is the default one and does not exist yet; a
// folder the user chose is left as it is.
void MakeDefaultDownloadFolder(const CString& folder);
