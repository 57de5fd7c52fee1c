#pragma once
// What a RAM download row writer did with an answer.
constexpr int RAM_ROW_WRITTEN = 0;
// Not written: the record holds what cannot be a value; ask for it again.
constexpr int RAM_ROW_REFUSED = 1;
// Not written: the file cannot be written. The download has been stopped
// and the user told; ask for nothing more.
constexpr int RAM_ROW_FILE_ERROR = 2;
