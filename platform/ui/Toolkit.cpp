/*
 * Returns the C library's number formatting to the "C" locale.
 */
#include "platform/ui/Toolkit.h"

#include <clocale>

void RestoreNumericLocale()
{
    std::setlocale(LC_NUMERIC, "C");
}
