/*
 * Defines the single shared note, which starts with empty texts and every flag FALSE.
 */
#include "state/DownloadEndNote.h"

DownloadEndNote g_downloadEnd;
