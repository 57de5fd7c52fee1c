#pragma once
// Tables the converted file's header fills for the converters that follow
// it: the harmonic channels of a type-4 file and the variable codes of a
// type-5 file's columns.

// Per harmonic channel 0..6: -1 when the file does not hold it, else 100
// plus the channel number.
extern int g_anHarmonicsSlotCode[7];
// Variable code of each recorded column of a type-5 file, -1 past the end.
extern int g_anSampleColumnCode[41];
