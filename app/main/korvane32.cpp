/*
 * Sorts the command line first: help ends with status 0, a refused option with status 2, and the
 * rest is handed to wxEntry.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/ui/ZenthaApp.h"

wxIMPLEMENT_APP_NO_MAIN(CZenthaApp);

// The usage is answered before the toolkit starts: it needs no display.
int main(int argc, char** argv)
{
    // Skips the program name; with argc 0 the range is empty.
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    switch (ClassifyCommandLine(args)) {
    case CommandLineStart::Help:
        std::fputs(CommandLineUsage(), stdout);
        return 0;
    case CommandLineStart::Refused:
        std::fprintf(stderr, "korvane32: unknown option %s\n", args.front().c_str());
        std::fputs(CommandLineUsage(), stderr);
        return 2;
    case CommandLineStart::Run:
        break;
    }
    return wxEntry(argc, argv);
}
