#pragma once
#include <string>
#include <vector>

namespace korvane::test {

// Creates a private temporary root with XDG config, state and data folders,
// points XDG_CONFIG_HOME / XDG_STATE_HOME at it and selects the profile file.
void InitTestEnvironment();
void CleanupTestEnvironment();

// The temporary root of this test process.
const std::string& TestRoot();

// A fresh empty folder below the test root.
std::string MakeTempDir(const std::string& hint = "t");

// Full path of the settings file "kor_vane.ini" of this process.
std::string ProfilePath();

// Reads a whole file as bytes; empty when missing.
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

// Ends a child process: SIGTERM, then SIGKILL when it has not ended within
// two seconds (a peer blocked in a write may never act on SIGTERM).
void StopChildProcess(int pid);

// Runs a shell-free command (argv) and returns its exit code; output to *out.
int RunProgram(const std::vector<std::string>& argv, std::string* out = nullptr, int timeoutMs = 30000);

} // namespace korvane::test
