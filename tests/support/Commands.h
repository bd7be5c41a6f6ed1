// Running other programs from a test: one shell command at a time, with its
// exit status and what it printed, and the quoting of shell words.
#pragma once

#include <string>
#include <vector>

// What a command gave: its exit status (-1 when it could not start or did
// not exit normally) and its standard output. Standard error stays the
// test's unless the command redirects it ("2>&1").
struct CommandResult {
    int status = -1;
    std::string output;
};

// Runs the command line with /bin/sh and waits for it to end. Its programs
// answer message boxes with Yes unless VELVANOR_MESSAGEBOX is set.
CommandResult RunCommand(const std::string& command);
// The standard output of a command that must succeed: any other status
// fails the test.
std::string CommandOutput(const std::string& command);
// The standard output of a command whose status does not matter (xdotool,
// xprop and the like).
std::string Shell(const std::string& command);

// The text as one shell word.
std::string ShellQuote(const std::string& text);
// A command line of a program and its arguments, every word quoted.
std::string CommandLine(const std::string& program, const std::vector<std::string>& arguments);
