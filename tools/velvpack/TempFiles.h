// velvpack's temporary files: a name that holds the process's id, removal
// when a signal ends the program, and removal by a later run of the files
// a process that is gone left (after SIGKILL, say). TempFiles.cpp over
// POSIX signals, TempFilesWin.cpp over the console's Ctrl+C and close
// events.
#pragma once

#include <string>

// "velvpack-PID-" for this process: what a temporary name holds after its
// prefix (the archive's name and a dot, or a dot alone for a hidden one).
std::string Velvpack_TempTag();

// Removes, in the folder (a PackFs.h handle), the files of this user
// named prefix + "velvpack-PID-" + anything, whose process PID is gone.
// Each folder and prefix is looked at once a run.
void Velvpack_RemoveStale(int folder, const std::string& prefix);

// While it lives, SIGINT, SIGTERM, SIGHUP and SIGXFSZ remove the file that
// is set and then end the program as the signal does; a signal the program
// was started ignoring stays ignored. The destructor removes a file still
// set and gives the signals their handlers back. (Windows: Ctrl+C, Ctrl+Break
// and closing the console remove the file.)
class CTempGuard {
public:
    CTempGuard();
    ~CTempGuard();
    CTempGuard(const CTempGuard&) = delete;
    CTempGuard& operator=(const CTempGuard&) = delete;
    // The file to remove: name in folder (PACKFS_CWD: the current folder); a
    // name too long for the handler's copy is not removed by it.
    void Set(int folder, const std::string& name);
    // The file took its place or was removed: nothing to remove.
    void Release();

    // Holds the four signals while it lives, so that a file is made and
    // set, or moved and released, as one step.
    class CHold {
    public:
        CHold();
        ~CHold();
        CHold(const CHold&) = delete;
        CHold& operator=(const CHold&) = delete;

    private:
        alignas(8) unsigned char m_Old[256];  // the signal mask it held (POSIX)
    };
};
