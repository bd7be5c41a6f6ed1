#include "Commands.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>

// Programs a test starts answer their message boxes with Yes unless the
// test set VELVANOR_MESSAGEBOX: none may wait for a person. A box's caption
// and text still come on the program's standard error.
namespace {
const char kAnswerBoxes[] = "export VELVANOR_MESSAGEBOX=\"${VELVANOR_MESSAGEBOX-yes}\"; ";
}  // namespace

CommandResult RunCommand(const std::string& command) {
    CommandResult result;
    FILE* pipe = popen((kAnswerBoxes + command).c_str(), "r");
    if (!pipe) return result;
    char buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0) result.output.append(buffer, got);
    int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string CommandOutput(const std::string& command) {
    CommandResult result = RunCommand(command);
    EXPECT_EQ(result.status, 0) << command;
    return result.output;
}

std::string Shell(const std::string& command) { return RunCommand(command).output; }

std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string CommandLine(const std::string& program, const std::vector<std::string>& arguments) {
    std::string line = ShellQuote(program);
    for (const std::string& argument : arguments) line += " " + ShellQuote(argument);
    return line;
}
