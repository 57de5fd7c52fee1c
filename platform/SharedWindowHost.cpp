/*
 * Stores one program-wide host pointer; setting it does not delete the previous host.
 */
#include "platform/SharedWindowHost.h"

namespace {
CSharedWindowHost* g_pSharedWindowHost = nullptr;
} // namespace

CSharedWindowHost* GetSharedWindowHost() { return g_pSharedWindowHost; }

void SetSharedWindowHost(CSharedWindowHost* host) { g_pSharedWindowHost = host; }
