// The last error, its system text, and the current directory.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/linux/win32kernel/win32_internal.h"

namespace {

// Keeps the last error separately for each thread and turns codes into text. Failing calls store a
// code, either directly or translated from errno, GetLastError reads it back, and FormatMessageA
// looks a code up in a fixed table. Text it allocates for the caller is released with LocalFree.
thread_local DWORD t_lastError = ERROR_SUCCESS;

struct ErrorText {
    DWORD code;
    const char* text;
};

// The system texts of the codes this layer sets.
const ErrorText kErrorTexts[] = {
    {ERROR_SUCCESS, "The operation completed successfully."},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
    {ERROR_ACCESS_DENIED, "Access is denied."},
    {ERROR_INVALID_HANDLE, "The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough memory resources are available to process this command."},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
    {ERROR_NOT_READY, "The device is not ready."},
    {ERROR_INVALID_WINDOW_HANDLE, "Invalid window handle."},
    {ERROR_CLASS_ALREADY_EXISTS, "Class already exists."},
    {ERROR_CLASS_DOES_NOT_EXIST, "Class does not exist."},
    {ERROR_CLASS_HAS_WINDOWS, "Class still has open windows."},
    {ERROR_CANNOT_FIND_WND_CLASS, "Cannot find window class."},
    {ERROR_INVALID_PIXEL_FORMAT, "The pixel format is invalid."},
    {ERROR_RESOURCE_TYPE_NOT_FOUND, "The specified resource type cannot be found in the image file."},
    {ERROR_RESOURCE_NAME_NOT_FOUND, "The specified resource name cannot be found in the image file."},
};

const DWORD kMessageNotFound = 317;  // ERROR_MR_MID_NOT_FOUND

}  // namespace

DWORD GetLastError() { return t_lastError; }

void SetLastError(DWORD code) { t_lastError = code; }

void Win32_SetLastErrorFromErrno() {
    // Call this straight after the failing system call, since another library call in between may
    // overwrite errno.
    switch (errno) {
        case ENOENT:
            SetLastError(ERROR_FILE_NOT_FOUND);
            break;
        case ENOTDIR:
            SetLastError(ERROR_PATH_NOT_FOUND);
            break;
        case EACCES:
        case EPERM:
            SetLastError(ERROR_ACCESS_DENIED);
            break;
        case ENOMEM:
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            break;
        // An errno without a counterpart above is reported as a bad parameter.
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            break;
    }
}

DWORD FormatMessageA(DWORD flags, LPCVOID, DWORD messageId, DWORD, LPSTR buffer, DWORD size, void*) {
    const char* text = nullptr;
    for (const ErrorText& entry : kErrorTexts)
        if (entry.code == messageId) text = entry.text;
    // Only system texts from the table can be given; a request without that flag fails even for a
    // known code.
    if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || !text) {
        SetLastError(kMessageNotFound);
        return 0;
    }
    // Counts the text and its line end but not the terminator: "Access is denied." has 17
    // characters, so the length is 19 and the buffer needs 20 bytes.
    size_t length = strlen(text) + 2;
    char* out;
    // With this flag the buffer argument is really the address of a char pointer, which receives
    // the new block; the size argument is then not looked at.
    if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        out = static_cast<char*>(malloc(length + 1));
        if (!out) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        *reinterpret_cast<char**>(buffer) = out;
    } else {
        if (size < length + 1) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        out = buffer;
    }
    memcpy(out, text, length - 2);
    // Three bytes: the line end and the terminating null.
    memcpy(out + length - 2, "\r\n", 3);
    return static_cast<DWORD>(length);
}

HLOCAL LocalFree(HLOCAL memory) {
    // Matches the malloc in FormatMessageA; null is accepted, and the null returned means success.
    free(memory);
    return nullptr;
}

BOOL SetCurrentDirectoryA(LPCSTR path) {
    if (chdir(path) == 0) return TRUE;
    Win32_SetLastErrorFromErrno();
    return FALSE;
}
