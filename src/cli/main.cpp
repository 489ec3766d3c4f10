// orvane-cli: the command-line front end. main() is what only a process has: its arguments,
// its standard output's failures and the operator's interruptions; the rest is
// cli::RunCommandLine (cli/runners.h). Protocol work stays in the core, so the window and this
// tool send the same bytes for the same action.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "cli/exit_status.h"
#include "cli/output.h"
#include "cli/runners.h"
#include "platform/process.h"

namespace {

using namespace orvane;

// Started by a double-click, a console program's window would close before anyone read it.
void ExplainWhenStartedAlone() {
    std::fputs(
        "orvane-cli is a command-line tool: run it from a terminal (Command Prompt or "
        "PowerShell), e.g. \"orvane-cli --help\" or \"orvane-cli list\". The window is "
        "orvane.exe, Orvane in the Start menu.\nPress Enter to close this window.\n",
        stdout);
    std::fflush(stdout);
    std::getchar();
}

}  // namespace

int main(int argc, char** argv) {
    platform::CatchInterruptions("orvane-cli");
    cli::FileOutput stdoutFile(stdout);
    std::ostream out(&stdoutFile);
    int status = cli::kExitFailure;
    try {
        const std::vector<std::string> arguments = platform::ProgramArguments(argc, argv);
        if (arguments.empty() && platform::ConsoleClosesWithProgram()) {
            ExplainWhenStartedAlone();
            return cli::kExitUsage;
        }
        status = cli::RunCommandLine(arguments, out, std::cerr);
    } catch (const std::exception& e) {
        // Nothing is meant to throw this far (out of memory, a library's own failure): say so
        // instead of aborting without a word.
        std::cerr << "orvane-cli: internal error: " << e.what() << '\n';
    }
    status = cli::FinishOutput(out, stdoutFile, std::cerr, status);
    std::cerr.flush();
    // An interrupted program ends as interrupted, so the shell running it stops too.
    platform::EndAsInterrupted();
    return status;
}
