// Replaced by the conversion dispatch when it is built.
#include "download/DownloadStandIns.h"

#include "state/MainFrameState.h"

std::vector<CString>& ConvertedRawFiles()
{
    static std::vector<CString> files;
    return files;
}

void CMainFrameState::ConvertDownloadedFile()
{
    ConvertedRawFiles().push_back(m_strDownloadFile);
}
