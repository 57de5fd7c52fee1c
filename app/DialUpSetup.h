#pragma once
// The dial-up service the program runs with.
#include <memory>

#include "link/DialUp.h"

// pppd over its peers folder; KORVANE_PPP_PEERS_DIR, KORVANE_PPP_PID_DIR and
// KORVANE_PPPD, when set, replace the system's peers folder, pid-file folder
// and pppd program.
std::unique_ptr<IDialUpService> MakeDialUpService();
