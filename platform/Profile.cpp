// Placeholder until the settings implementation lands.
#include "platform/Profile.h"
