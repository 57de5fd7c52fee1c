/*
 * Stores the tables converters share, all empty at start.
 */
#include "download/ConvertTables.h"

// Every -1 is written out, since omitted entries would become 0.
int g_anHarmonicsSlotCode[7] = {-1, -1, -1, -1, -1, -1, -1};
int g_anSampleColumnCode[41] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
