// Basic Win32 types. Widths follow the Win32 ABI (LONG and DWORD are 32-bit);
// handles and message parameters are pointer-sized.
#pragma once

#include <cstdint>

// Gives the layer's other headers their integer, pointer and handle types, and packs two 16-bit
// values into one message parameter or splits them again.
typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
typedef uint32_t DWORD;
typedef unsigned int UINT;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int32_t HRESULT;
typedef char CHAR;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef DWORD* LPDWORD;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef uintptr_t ULONG_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t SIZE_T;
typedef int16_t SHORT;
typedef uint16_t USHORT;

typedef void* HANDLE;
typedef void* HLOCAL;

#define TRUE 1
#define FALSE 0

#define CALLBACK
#define WINAPI
#ifndef APIENTRY
#define APIENTRY
#endif

// On a little-endian machine the halves overlay QuadPart: 0x100000002 reads as HighPart 1 and
// LowPart 2.
typedef union _LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    int64_t QuadPart;
} LARGE_INTEGER;

#define LOWORD(l) ((WORD)((uintptr_t)(l)&0xFFFF))
#define HIWORD(l) ((WORD)(((uintptr_t)(l) >> 16) & 0xFFFF))
#define MAKELONG(a, b) ((LONG)(((WORD)(a)) | ((DWORD)((WORD)(b))) << 16))
// The DWORD step stops sign extension into a 64-bit parameter: a high word of 0x8000 gives
// 0x80000000, with the upper half zero.
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
// The 16-bit number itself becomes the pointer value, so it must not be read as text.
#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))

typedef struct HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;
