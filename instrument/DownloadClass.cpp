/*
 * Decides by instrument model and release which requests a memory download uses.
 * AreaDownloadCommandsOf holds the request table, and BlockAskedAgainBy searches it, then applies
 * the numbered-block rule, to find a request that repeats a block without moving on to the next.
 * The model tests accept a null instrument and answer FALSE for it.
 */
#include "instrument/DownloadClass.h"

#include "state/EngineCommand.h"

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

AreaDownloadCommands AreaDownloadCommandsOf(int type)
{
    switch (type) {
    case 1: return {CMD_R80_7, 0, CMD_R80_4, CMD_R80_5, CMD_R80_6};
    case 7: return {CMD_R80_7, CMD_R80_0, CMD_R80_1, CMD_R80_2, CMD_R80_3};
    case 8: return {CMD_R80_7, 0, CMD_R80_B, CMD_R80_C, CMD_R80_D};
    case 11: return {CMD_R80_7, 0, CMD_R80_8, CMD_R80_9, CMD_R80_A};
    default: return {};
    }
}

BOOL IsNumberedBlockInstrument(CInstrument* p)
{
    if (!p)
        return FALSE;
    // Both limits are exclusive: a KDX 7110 numbers its blocks from 111 on, the KDX 9201/9200
    // group from 557 on, and the other models here at any release.
    const int release = ReleaseNumberForBlocks(p->m_strRelease);
    return (release > 110 && p->IsKdx7110()) || p->IsKdx7300OrKdx7140S() || p->IsKdx9300() ||
           (release > 556 && p->IsKdx9201OrKdx9200Rel500());
}

int BlockAskedAgainBy(CInstrument* p, int blockRequest)
{
    for (int type : kAreaTypes) {
        const AreaDownloadCommands area = AreaDownloadCommandsOf(type);
        if (blockRequest == area.next)
            return area.resend;
    }
    if (blockRequest == CMD_R84_002 && !IsNumberedBlockInstrument(p))
        return CMD_R84_003;
    return blockRequest;
}

BOOL IsRamFamilyModel(CInstrument* p)
{
    return p && (p->IsKdx9201OrKdx9200Rel500() || p->IsKdx9300() || p->IsKdx7110() || p->IsKdx7300OrKdx7140S());
}
