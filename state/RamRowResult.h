#pragma once
// What a RAM download row writer did with an answer.
// Taken: its row is written, or, its time stamp being no date and time,
// left out and counted by the stamp gate. Either way the download goes on.
constexpr int RAM_ROW_WRITTEN = 0;
// Not written: the record holds what cannot be a value; ask for it again.
constexpr int RAM_ROW_REFUSED = 1;
// Not written: the file cannot be written. The download has been stopped
// and the user told; ask for nothing more.
constexpr int RAM_ROW_FILE_ERROR = 2;
