#pragma once
// Section "FLASH SETUP" of the settings file: what the instrument reports
// about the recording files of its flash memory, for the memory dialogs and
// the download.
#include "platform/CString.h"

class CMainFrameState;

// One recording file of the instrument's memory, as the memory-file list
// holds it.
struct FlashFileRecord {
    int m_nIntegrationTime = 0; // seconds; 0 until the file's setup was read
    int m_nType = 0;            // memory type code of the directory entry
    int m_nVariableCount = 0;   // 0 until the file's setup was read
    double m_dSize = 0;         // the size column's kB.bytes value
    CString m_strId;            // sent after "R81_"
};

// Writes "Count" and the "File<n>", "File<n>Date", "File<n>Time" and
// "File<n>Size" keys of the file-list answer; returns the two-character
// identifiers of all entries run together.
CString StoreFlashFileList(const CString& answer);

// Writes the header keys of the file whose identifier stands first in
// frame->m_strFlashSetup, removes that identifier and sets the engine's next
// operation (the next header read, or the end of the chain).
void StoreFlashFileHeader(const CString& answer, CMainFrameState* frame);
