// Runs the built program as a user would, on the test's own X display:
// starts it, types keys, takes screenshots and reads its sound recording.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct ScreenColour {
    double r = 0, g = 0, b = 0;
};

class ProgramRunner {
public:
    // The program runs in folder, with sound recorded into a file there.
    ProgramRunner(const std::string& program, const std::string& folder);
    ~ProgramRunner();
    ProgramRunner(const ProgramRunner&) = delete;
    ProgramRunner& operator=(const ProgramRunner&) = delete;

    // Extra environment entries ("NAME=value") for the next Start.
    void AddEnvironment(const std::string& entry);
    void Start(const std::vector<std::string>& arguments);
    // Waits for the program to end; its exit status, or -1 when it was
    // killed by a signal, or -2 when it did not end within the time.
    int Wait(int milliseconds);
    bool Running();
    // Sends the program a signal.
    void Signal(int number);
    std::string StandardError() const;

    // Seconds of sound the output has recorded so far.
    double RecordedSeconds() const;
    std::string RecordingPath() const { return m_folder + "/sound.raw"; }

private:
    std::string m_program;
    std::string m_folder;
    std::vector<std::string> m_environment;
    pid_t m_pid = -1;
    int m_lastStatus = 0;
};

// Keys as xdotool names them ("Escape", "d", "F1", "alt+Return").
void TypeKey(const std::string& key);
// The mean colour of the whole screen, and the screen's pixels in a box.
ScreenColour ScreenMean();
std::vector<unsigned char> ScreenPixels(int x, int y, int width, int height);
// The picture the screen shows, by the default pictures' colour table, or
// "" when it matches none of them closely.
std::string ShownPicture();
