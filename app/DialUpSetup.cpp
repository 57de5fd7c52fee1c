/*
 * Builds the pppd dial-up service from three paths and hands its ownership to the caller.
 */
#include "app/DialUpSetup.h"

#include <cstdlib>
#include <string>

#include "link/PppdDialUp.h"

namespace {

std::string FromEnvironment(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as unset, so it cannot put an empty path in place of
    // the default.
    return value && *value ? std::string(value) : std::string(fallback);
}

} // namespace

std::unique_ptr<IDialUpService> MakeDialUpService()
{
    return std::make_unique<CPppdDialUp>(FromEnvironment("KORVANE_PPP_PEERS_DIR", "/etc/ppp/peers"),
                                         FromEnvironment("KORVANE_PPP_PID_DIR", "/var/run"),
                                         FromEnvironment("KORVANE_PPPD", "/usr/sbin/pppd"));
}
