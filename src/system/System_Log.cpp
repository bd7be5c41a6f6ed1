// Log and error reporting, the debug console, and the text helpers.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/win32/windows.h"
#include "system/SystemInternal.h"

// Turns printf-style messages into stamped log lines, message boxes and debug console output.
// SYS_Log sends a formatted line either to the log file or, on a thread inside SYS_RunDeferred, to
// that thread's kept lines, which SYS_WriteKeptLines later appends. The error functions first
// leave deferred work by an exception; otherwise they log, ask or tell the user, and end in
// SYS_Quit. SYS_CreateLog has to succeed before lines are recorded, and SYS_OpenConsole has to run
// before SYS_DebugPrint does anything.
#define SDK_CREDIT "the Velvanor developers"

namespace {

bool g_bLogging = false;
// Owned copy of the name, kept because each write opens the file anew.
char* g_pszLogName = nullptr;
char g_szText[SYS_TEXT_SIZE];

bool g_bConsole = false;
HANDLE g_hConsoleIn = nullptr;
HANDLE g_hConsoleOut = nullptr;
// Separate from g_szText, which SYS_Log overwrites while SYS_DebugPrint still needs its text.
char g_szConsoleText[SYS_TEXT_SIZE];

const char kExitQuestion[] = "\nExit the programm?";

// The kept lines of a thread that works for the main thread, or null.
thread_local SYS_KEPTLINES* t_pKept = nullptr;

// Ends deferred work at an error; caught by SYS_RunDeferred only.
struct DEFERRED_ERROR {};

// Has to run before an error function logs or shows a message box, so that a deferred error leaves
// no trace outside its own thread.
void EndDeferredWorkOnError() {
    if (t_pKept) throw DEFERRED_ERROR{};
}

// One log line as the file holds it: the time of day (UTC) and the text.
void StampLine(char* line, size_t size, const char* text) {
    time_t now = time(nullptr);
    struct tm utc;
    gmtime_r(&now, &utc);
    // The stamp takes 12 characters, so the longest text (511) gives 12 + 511 + newline + null =
    // 525 bytes, within the callers' 528.
    snprintf(line, size, "[%02d:%02d:%02d]: %s\n", utc.tm_hour, utc.tm_min, utc.tm_sec, text);
}

// Keeps a line's text, ended by a null byte; it is stamped
// when it is written, so the log's stamps run as its lines do. Without the
// memory for it the work cannot keep its log, and ends as at an error.
void KeepLine(SYS_KEPTLINES* kept, const char* text) {
    uint32_t size = static_cast<uint32_t>(strlen(text) + 1);
    if (kept->nLength + size > kept->nCapacity) {
        // Doubles, or takes the exact need if that is more: from capacity 0 a 20-byte line gives
        // 20, and a further 30 bytes give max(40, 50) = 50.
        uint32_t capacity = std::max<uint32_t>(2 * kept->nCapacity, kept->nLength + size);
        char* grown = static_cast<char*>(realloc(kept->pszLines, capacity));
        // The old block still belongs to kept here, so the lines gathered so far can still be
        // written or freed.
        if (!grown) throw DEFERRED_ERROR{};
        kept->pszLines = grown;
        kept->nCapacity = capacity;
    }
    memcpy(kept->pszLines + kept->nLength, text, size);
    kept->nLength += size;
}

}  // namespace

void SYS_CreateLog(const char* name) {
    SYS_CloseLog();
    if (!name) return;
    FILE* file = fopen(name, "w");
    if (!file) {
        SYS_ErrorPrompt("Can't create log file %s", name);
        return;
    }
    g_pszLogName = SYS_StrDup(name);
    time_t now = time(nullptr);
    char created[64];
    // ctime_r's text brings its own newline.
    fprintf(file, "Log file created at %s", ctime_r(&now, created));
    fprintf(file, "%s (c) %s\n\n", SDK_VERSION, SDK_CREDIT);
    fflush(file);
    fclose(file);
    // Logging goes on last, and stays off if the name could not be copied.
    g_bLogging = g_pszLogName != nullptr;
}

void SYS_Log(const char* format, ...) {
    if (!g_bLogging) return;
    // Formatted aside first: the arguments may point into the shared buffer.
    char text[SYS_TEXT_SIZE];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // Returns before g_szText is touched: that buffer is not guarded against a second thread.
    if (t_pKept) {
        KeepLine(t_pKept, text);
        return;
    }
    memcpy(g_szText, text, sizeof(text));

    char line[SYS_TEXT_SIZE + 16];
    StampLine(line, sizeof(line), g_szText);
    // Opened and closed for each line, so lines already written outlast a crash.
    FILE* file = fopen(g_pszLogName, "a+");
    if (!file) return;
    fputs(line, file);
    fflush(file);
    fclose(file);
}

int SYS_RunDeferred(void (*work)(void* data), void* data, SYS_KEPTLINES* kept) {
    t_pKept = kept;
    int done = 1;
    try {
        work(data);
    } catch (const DEFERRED_ERROR&) {
        done = 0;
    }
    // Reached after success and error alike; from here the thread logs and reports errors directly
    // again.
    t_pKept = nullptr;
    return done;
}

void SYS_WriteKeptLines(SYS_KEPTLINES* kept) {
    if (g_bLogging && kept->nLength) {
        FILE* file = fopen(g_pszLogName, "a+");
        if (file) {
            char line[SYS_TEXT_SIZE + 16];
            for (uint32_t at = 0; at < kept->nLength;) {
                const char* text = kept->pszLines + at;
                StampLine(line, sizeof(line), text);
                fputs(line, file);
                // Steps over the text and its null: "ab" and "cde" fill 7 bytes, and at goes 0, 3,
                // 7.
                at += static_cast<uint32_t>(strlen(text)) + 1;
            }
            fflush(file);
            fclose(file);
        }
    }
    // The lines are dropped even when logging is off or the file did not open.
    SYS_FreeKeptLines(kept);
}

void SYS_FreeKeptLines(SYS_KEPTLINES* kept) {
    free(kept->pszLines);
    *kept = {nullptr, 0, 0};
}

void SYS_CloseLog() {
    if (g_bLogging && g_pszLogName) {
        free(g_pszLogName);
        g_pszLogName = nullptr;
    }
    g_bLogging = false;
}

void SYS_Error(const char* format, ...) {
    EndDeferredWorkOnError();
    char text[SYS_TEXT_SIZE];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    SYS_Log("Error occured! : %s", text);
    MessageBoxA(nullptr, text, "Error occured!", MB_SYSTEMMODAL | MB_ICONERROR);
    // Must precede SYS_Quit, which picks exit status 1 by this mark.
    SYS_MarkFatal();
    SYS_Quit();
}

void SYS_ErrorPrompt(const char* format, ...) {
    EndDeferredWorkOnError();
    char text[SYS_TEXT_SIZE];
    va_list args;
    va_start(args, format);
    // Leaves room for the 19-character question: at most 492 characters of message, plus 19, plus
    // the null make 512.
    vsnprintf(text, sizeof(text) - (sizeof(kExitQuestion) - 1), format, args);
    va_end(args);
    strcat(text, kExitQuestion);
    SYS_Log("Error occured! : %s", text);
    // Any answer but Yes returns to the caller, which must then cope with the failure itself.
    if (MessageBoxA(nullptr, text, "Error occured!", MB_SYSTEMMODAL | MB_ICONERROR | MB_YESNO) == IDYES) {
        SYS_MarkFatal();
        SYS_Quit();
    }
}

void SYS_ErrorLast(const char* format, ...) {
    EndDeferredWorkOnError();
    char text[SYS_TEXT_SIZE];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    memcpy(g_szText, text, sizeof(text));

    char systemText[SYS_TEXT_SIZE] = "";
    char* message = nullptr;
    // The error code is read before anything is logged, since file calls could replace it. If no
    // system text is found, systemText stays empty.
    if (FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, GetLastError(),
                       MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPSTR>(&message), 0, nullptr)) {
        snprintf(systemText, sizeof(systemText), "%s", message);
        LocalFree(message);
    }
    SYS_Error("%s: %s", text, systemText);
}

void SYS_Assert(int condition, const char* file, int line) {
    if (!condition) SYS_Error("Assertion failed! -> File %s, Line %d", file, line);
}

void SYS_OpenConsole() {
    if (g_bConsole) return;
    AllocConsole();
    SetConsoleTitleA("Debug Window");
    g_hConsoleIn = GetStdHandle(STD_INPUT_HANDLE);
    g_hConsoleOut = GetStdHandle(STD_OUTPUT_HANDLE);
    g_bConsole = true;
}

void SYS_CloseConsole() {
    if (!g_bConsole) return;
    CloseHandle(g_hConsoleIn);
    CloseHandle(g_hConsoleOut);
    g_hConsoleIn = g_hConsoleOut = nullptr;
    FreeConsole();
    g_bConsole = false;
}

void SYS_DebugPrint(const char* format, ...) {
    if (!g_bConsole || !format) return;
    va_list args;
    va_start(args, format);
    // One byte less than the buffer, so the newline appended below still fits: 510 + 1 + null =
    // 512.
    vsnprintf(g_szConsoleText, sizeof(g_szConsoleText) - 1, format, args);
    va_end(args);
    // Logged before the newline is added, because StampLine ends the line itself.
    SYS_Log("Debug con: %s", g_szConsoleText);
    strcat(g_szConsoleText, "\n");
    OutputDebugStringA(g_szConsoleText);
    DWORD written = 0;
    WriteConsoleA(g_hConsoleOut, g_szConsoleText, static_cast<DWORD>(strlen(g_szConsoleText)), &written, nullptr);
}

char* SYS_Format(const char* format, ...) {
    // Formatted aside so that an earlier SYS_Format result can be among the arguments.
    char text[SYS_TEXT_SIZE];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    memcpy(g_szText, text, sizeof(text));
    return g_szText;
}

char* SYS_StrDup(const char* text) {
    if (!text || !*text) return nullptr;
    size_t size = strlen(text) + 1;
    char* copy = static_cast<char*>(malloc(size));
    if (copy) memcpy(copy, text, size);
    return copy;
}
