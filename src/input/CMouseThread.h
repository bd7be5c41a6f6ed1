// CMouseThread: waits for DirectInput's mouse signal and runs the mouse
// routine of the input object.
#pragma once

#include <cstdint>

#include "system/SysThread.h"

class CInput;

typedef void (*MOUSEWORKPROC)(uint32_t argument);

class CMouseThread : public SYSTHREAD {
public:
    CMouseThread(CInput* input, HANDLE event);
    void Run() override;
    ~CMouseThread() override;

    // Stops the thread, waking it from its wait first.
    void StopAndWake();

    MOUSEWORKPROC m_pfnWork;
    CInput* m_pInput;
    HANDLE m_hEvent;
};
