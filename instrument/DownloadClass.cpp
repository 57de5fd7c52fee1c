#include "instrument/DownloadClass.h"

#include "state/Instrument.h"

int ReleaseNumberForBlocks(const CString& release)
{
    if (release.GetLength() <= 4)
        return 0;
    char digits[4] = {release[0], release[2], release[3], '\0'};
    return AtoiC(digits);
}

BOOL IsMemoryAreaInstrument(CInstrument* p)
{
    return p && (p->IsKdx520Fam() || p->IsKdx526Fam());
}

BOOL IsNumberedBlockInstrument(CInstrument* p)
{
    if (!p)
        return FALSE;
    const int release = ReleaseNumberForBlocks(p->m_strRelease);
    return (release > 110 && p->IsKdx7110()) || p->IsKdx7300OrKdx7140S() || p->IsKdx9300() ||
           (release > 556 && p->IsKdx9201OrKdx9200Rel500());
}

BOOL IsRamFamilyModel(CInstrument* p)
{
    return p && (p->IsKdx9201OrKdx9200Rel500() || p->IsKdx9300() || p->IsKdx7110() || p->IsKdx7300OrKdx7140S());
}
