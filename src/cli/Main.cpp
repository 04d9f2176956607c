// brushlight-cli: converts a Quake II map into a VRML 2.0 world from the
// command line (see --help).

#include "cli/CommandLine.h"
#include "cli/InterruptHandler.h"

int main(int argc, char** argv)
{
    // First, so that a Ctrl-C at any moment cancels instead of killing.
    brushlight::installInterruptHandler();
    return brushlight::runCommandLine(argc, argv);
}
