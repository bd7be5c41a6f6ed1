// Message boxes, one of the two seams of this layer (the handlers and
// VELVANOR_MESSAGEBOX are portable/win32kernel's). A box is shown on the
// display by the window part, where a program has it.
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/linux/win32kernel/win32_internal.h"
#include "platform/portable/win32kernel/win32_handlers.h"

namespace {

// The answer a line typed at the terminal gives: y, yes, n or no in any
// case; 0 for anything else.
int TypedAnswer(const char* line) {
    char word[8] = {};
    if (sscanf(line, " %7s", word) != 1) return 0;
    if (strcasecmp(word, "y") == 0 || strcasecmp(word, "yes") == 0) return IDYES;
    if (strcasecmp(word, "n") == 0 || strcasecmp(word, "no") == 0) return IDNO;
    return 0;
}

// Asks at the terminal that standard input is until y or n comes; 0 at the
// end of the input. Where standard error goes elsewhere, the terminal is
// shown the caption and the text first.
int AskAtTerminal(const char* text, const char* caption) {
    FILE* terminal = isatty(STDERR_FILENO) ? nullptr : fopen("/dev/tty", "w");
    FILE* out = terminal ? terminal : stderr;
    if (terminal) fprintf(terminal, "%s: %s\n", caption, text);
    int answer = 0;
    char line[256];
    while (!answer) {
        fprintf(out, "%s [y/n] ", caption);
        fflush(out);
        if (!fgets(line, sizeof(line), stdin)) break;
        answer = TypedAnswer(line);
    }
    if (terminal) fclose(terminal);
    return answer;
}

}  // namespace

bool PLAT_HasDisplay() {
    const char* x11 = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

// A choice that no box could show is asked at the terminal; with no one
// to ask, Yes is taken, and standard error says so.
int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type) {
    if (!text) text = "";
    if (!caption) caption = "";
    if (int answer = Win32_AnnounceBox(text, caption, type)) return answer;
    const Win32WindowPart* part = Win32_GetWindowPart();
    const bool onDisplay = part && PLAT_HasDisplay();
    const bool atTerminal = Win32_IsYesNo(type) && isatty(STDIN_FILENO);
    if (PLAT_BOXHANDLER handler = Win32_GetBoxHandler())
        if (onDisplay || atTerminal) return handler(text, caption, type);
    if (onDisplay)
        if (int answer = part->showMessageBox(text, caption, type)) return answer;
    if (!Win32_IsYesNo(type)) return IDOK;
    if (atTerminal)
        if (int answer = AskAtTerminal(text, caption)) return answer;
    fprintf(stderr, "%s: answered Yes (no box could be shown and no terminal to ask)\n", caption);
    fflush(stderr);
    return IDYES;
}
