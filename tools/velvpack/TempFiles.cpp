/*
 * Keeps the folder and name of one temporary file in globals, so that a signal handler can unlink
 * it as well as the guard's destructor. Set, Release and the destructor change the name inside a
 * CHold, which blocks the signals, so the handler cannot meet a half-copied name. As the state is
 * global, only one guard may live at a time. Leftovers of earlier runs are found separately, from
 * the process id in their names.
 */
#include "TempFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <set>
#include <tuple>

namespace {

const int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};
const size_t kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);

// What the handler removes; written only while the signals are held.
int g_nTempFolder = AT_FDCWD;
char g_szTempName[PATH_MAX];
struct sigaction g_aOldActions[kSignalCount];

// Makes only async-signal-safe calls. The signal stays blocked while its handler runs, so the
// raised one is delivered on return, by then with the default action, and the parent sees a death
// by that signal.
void RemoveTempOnSignal(int signal) {
    if (g_szTempName[0]) unlinkat(g_nTempFolder, g_szTempName, 0);
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}

sigset_t Signals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kSignals) sigaddset(&set, signal);
    return set;
}

// The process id a name's tag gives, or 0 when the rest is no tag.
pid_t TaggedProcess(const char* rest) {
    const char kTag[] = "velvpack-";
    if (strncmp(rest, kTag, sizeof(kTag) - 1) != 0) return 0;
    char* end = nullptr;
    long pid = strtol(rest + sizeof(kTag) - 1, &end, 10);
    // "velvpack-123-x" gives 123; "velvpack-123" gives 0, as no dash follows the digits.
    return pid > 0 && pid <= INT_MAX && *end == '-' ? static_cast<pid_t>(pid) : 0;
}

// Signal 0 only probes. EPERM means that the process exists under another user, so only ESRCH
// counts as gone.
bool ProcessGone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

std::string Velvpack_TempTag() { return "velvpack-" + std::to_string(getpid()) + "-"; }

void Velvpack_RemoveStale(int folder, const std::string& prefix) {
    static std::set<std::tuple<dev_t, ino_t, std::string>> s_Done;
    struct stat info;
    if (fstat(folder, &info) != 0 || !s_Done.insert({info.st_dev, info.st_ino, prefix}).second) return;
    // closedir closes the descriptor given to fdopendir, so the scan opens its own and the
    // caller's stays open.
    int copy = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = copy >= 0 ? fdopendir(copy) : nullptr;
    if (!dir) {
        if (copy >= 0) close(copy);
        return;
    }
    const pid_t self = getpid();
    while (dirent* entry = readdir(dir)) {
        if (strncmp(entry->d_name, prefix.c_str(), prefix.size()) != 0) continue;
        pid_t pid = TaggedProcess(entry->d_name + prefix.size());
        if (!pid || pid == self || !ProcessGone(pid)) continue;
        if (fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
            info.st_uid == geteuid())
            unlinkat(folder, entry->d_name, 0);
    }
    closedir(dir);
}

CTempGuard::CTempGuard() {
    g_szTempName[0] = '\0';
    struct sigaction action = {};
    action.sa_handler = RemoveTempOnSignal;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < kSignalCount; i++) {
        sigaction(kSignals[i], nullptr, &g_aOldActions[i]);
        if (g_aOldActions[i].sa_handler != SIG_IGN) sigaction(kSignals[i], &action, nullptr);
    }
}

CTempGuard::~CTempGuard() {
    {
        // The hold ends before the old actions return, so a signal that was pending still reaches
        // our handler, which finds no name and ends the program.
        CHold hold;
        if (g_szTempName[0]) unlinkat(g_nTempFolder, g_szTempName, 0);
        g_szTempName[0] = '\0';
    }
    for (size_t i = 0; i < kSignalCount; i++) sigaction(kSignals[i], &g_aOldActions[i], nullptr);
}

void CTempGuard::Set(int folder, const std::string& name) {
    CHold hold;
    g_nTempFolder = folder;
    // The terminating null needs a byte too, so a name of exactly PATH_MAX characters is already
    // too long.
    if (name.size() >= sizeof(g_szTempName))
        g_szTempName[0] = '\0';
    else
        memcpy(g_szTempName, name.c_str(), name.size() + 1);
}

void CTempGuard::Release() {
    CHold hold;
    g_szTempName[0] = '\0';
}

static_assert(sizeof(sigset_t) <= sizeof(CTempGuard::CHold), "the held mask fits");

CTempGuard::CHold::CHold() {
    sigset_t set = Signals(), old;
    // Saving the old mask lets holds nest: Set inside a caller's hold restores a mask that still
    // blocks the signals.
    sigprocmask(SIG_BLOCK, &set, &old);
    memcpy(m_Old, &old, sizeof(old));
}

CTempGuard::CHold::~CHold() {
    sigset_t old;
    memcpy(&old, m_Old, sizeof(old));
    sigprocmask(SIG_SETMASK, &old, nullptr);
}
