// Minimal stand-ins for the operations the link calls whose own modules are
// not built yet: the serial converter. That module replaces these
// definitions.
#include "state/MainFrameState.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "instrument/Release.h"
#include "link/Frame.h"
#include "link/LinkGlobals.h"
#include "link/LinkTimer.h"
#include "link/net/SocketEx.h"
#include "link/net/TcpLink.h"
#include "platform/Profile.h"
