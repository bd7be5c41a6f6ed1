// The program's side of the capture's output: which kind a file name asks
// for, and the writer, made by the encoder module. The module holds all the
// code over FFmpeg's libraries and is loaded on the first capture, so a
// plain run of the show maps none of them.
#include <dlfcn.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "capture/CaptureWriter.h"

namespace {

using ModuleEntry = decltype(&Capture_Module);

const char kModule[] = VELV_CAPTURE_MODULE;

bool EndsWith(const std::string& text, const char* end) {
    size_t length = strlen(end);
    return text.size() > length && strcasecmp(text.c_str() + text.size() - length, end) == 0;
}

// The running program's folder, with its final '/'; "" with error set.
std::string ProgramFolder(std::string& error) {
    std::vector<char> path(PATH_MAX);
    for (;;) {
        ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
        if (length < 0) {
            error = std::string("can't find the program's folder: /proc/self/exe: ") + strerror(errno);
            return "";
        }
        // A full buffer may have cut the name short.
        if (static_cast<size_t>(length) == path.size()) {
            path.resize(path.size() * 2);
            continue;
        }
        std::string program(path.data(), static_cast<size_t>(length));
        if (program.empty() || program[0] != '/') {
            error = "can't find the program's folder: /proc/self/exe names " + program;
            return "";
        }
        return program.substr(0, program.rfind('/') + 1);
    }
}

// Where the installed module would be, for the user: the program's folder,
// one component fewer for each "../" of the way from it.
std::string InstalledModule(std::string folder) {
    const char* rest = VELV_CAPTURE_MODULE_FROM_BIN;
    for (; strncmp(rest, "../", 3) == 0 && folder.size() > 1; rest += 3)
        folder.erase(folder.rfind('/', folder.size() - 2) + 1);
    return folder + rest + kModule;
}

// Loads the module from the installed private folder beside the program's
// (../lib/<triplet>/velvanor/ from bin/), else from the program's own
// folder (the build tree), never from the working folder or a search path.
// A module that is there but does not load (one of FFmpeg's libraries
// missing) is the answer; only an absent one lets the next place be tried.
// A module of another version is refused. Null with error set.
const CaptureModule* LoadModule(std::string& error) {
    std::string folder = ProgramFolder(error);
    if (folder.empty()) return nullptr;
    for (const std::string& path : {folder + VELV_CAPTURE_MODULE_FROM_BIN + kModule, folder + kModule}) {
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            const char* text = dlerror();
            if (access(path.c_str(), F_OK) == 0) {
                error = "can't load the capture's encoder module: " + (text ? text : path);
                return nullptr;
            }
            continue;
        }
        void* entry = dlsym(module, kCaptureModuleEntry);
        if (!entry) {
            const char* text = dlerror();
            error = std::string("the capture's encoder module has no entry: ") + (text ? text : path);
            dlclose(module);
            return nullptr;
        }
        const CaptureModule* table = reinterpret_cast<ModuleEntry>(entry)();
        if (table->version != CAPTURE_MODULE_VERSION) {
            error = "can't load the capture's encoder module: " + path + ": version " + std::to_string(table->version) +
                    ", the program's is " + std::to_string(CAPTURE_MODULE_VERSION);
            dlclose(module);
            return nullptr;
        }
        return table;
    }
    error = "--capture needs the package velvanor-capture, which is not installed (no " + InstalledModule(folder) +
            "): apt install velvanor-capture";
    return nullptr;
}

}  // namespace

CaptureKind Capture_KindOf(const std::string& file) {
    if (EndsWith(file, ".mp4")) return CaptureKind::kMp4;
    if (EndsWith(file, ".mkv")) return CaptureKind::kMkv;
    if (EndsWith(file, ".png") && file.find('%') != std::string::npos) return CaptureKind::kFrames;
    return CaptureKind::kNone;
}

std::unique_ptr<CaptureWriter> Capture_OpenWriter(const std::string& file, int width, int height, int fps,
                                                  std::string& error) {
    // Loaded once and kept: the writers it makes run its code until they go.
    static const CaptureModule* s_module = nullptr;
    if (!s_module) s_module = LoadModule(error);
    if (!s_module) return nullptr;
    return std::unique_ptr<CaptureWriter>(
        s_module->openWriter(Capture_KindOf(file), file.c_str(), width, height, fps, &error));
}
