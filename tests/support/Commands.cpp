#include "Commands.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>

CommandResult RunCommand(const std::string& command) {
    CommandResult result;
    FILE* pipe = popen(command.c_str(), "r");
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
