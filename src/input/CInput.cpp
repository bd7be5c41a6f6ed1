/*
 * Turns buffered DirectInput records into engine events on two threads. Create sets up both
 * devices, a timer that runs PollKeyboard, and a mouse thread that calls MouseExclusive when the
 * device signals its event. The mouse routines update the position and button state and put events
 * in a locked queue; PollKeyboard sends that queue before it reads the keyboard, so mouse events
 * wait for the next poll. The static callbacks find the object through g_pInput, which the
 * destructor clears only after the mouse thread has stopped.
 */
#include "input/CInput.h"

#include <cstdlib>
#include <new>

#include "input/CMouseThread.h"
#include "system/System.h"

CInput* g_pInput = nullptr;

namespace {

// Serves both as the device buffer size set in SetBufferSize and as the capacity of the arrays
// below, so one read can take a full buffer.
const DWORD kRecords = 64;
// DirectInput sets the high bit of the low byte for a key or button that went down: 0x80 means
// pressed, 0 released.
const DWORD kPressed = 0x80;
const int kAcquireRetries = 20;
// More mouse events than this between two polls are dropped.
const size_t kMouseEventLimit = 1024;

DIDEVICEOBJECTDATA g_aKeyboardData[kRecords];
// Filled only by the two mouse readers, as the keyboard array is only by PollKeyboard, so neither
// array needs a lock.
DIDEVICEOBJECTDATA g_aMouseData[kRecords];

struct ErrorName {
    HRESULT result;
    const char* name;
};

const ErrorName kErrorNames[] = {
    {DIERR_OBJECTNOTFOUND, "DIERR_OBJECTNOTFOUND"},
    {DIERR_NOTBUFFERED, "DIERR_NOTBUFFERED"},
    {DIERR_UNSUPPORTED, "DIERR_UNSUPPORTED"},
    {DIERR_OTHERAPPHASPRIO, "DIERR_OTHERAPPHASPRIO"},
    {E_HANDLE, "DIERR_E_HANDLE"},
    {DIERR_NOTACQUIRED, "DIERR_NOTACQUIRED"},
    {DIERR_OUTOFMEMORY, "DIERR_OUTOFMEMORY"},
    {DIERR_NOTINITIALIZED, "DIERR_NOTINITIALIZED"},
    {DIERR_INPUTLOST, "DIERR_INPUTLOST"},
    {DIERR_INVALIDPARAM, "DIERR_INVALIDPARAM"},
    {DIERR_ACQUIRED, "DIERR_ACQUIRED"},
    {DIERR_OLDDIRECTINPUTVERSION, "DIERR_OLDDIRECTINPUTVERISON"},
    {DIERR_BETADIRECTINPUTVERSION, "DIERR_BETADIRECTINPUTVERSION"},
};

const char kMouseReadContext[] = "CInput::MouseExclusive()::m_lpDIMouse->GetDeviceData()";

// Acquires with up to 20 retries; false when every try failed.
bool AcquireDevice(LPDIRECTINPUTDEVICE device) {
    if (device->Acquire() == DI_OK) return true;
    // With the first attempt this makes at most 21 calls, back to back with no pause between them.
    for (int i = 0; i < kAcquireRetries; i++)
        if (device->Acquire() == DI_OK) return true;
    return false;
}

// A DirectInput device has no buffer until this property is set, and GetDeviceData would then fail
// with DIERR_NOTBUFFERED. The device must not be acquired yet, since the size cannot change
// afterwards.
void SetBufferSize(LPDIRECTINPUTDEVICE device, const char* context) {
    DIPROPDWORD property = {};
    property.diph.dwSize = sizeof(DIPROPDWORD);
    property.diph.dwHeaderSize = sizeof(DIPROPHEADER);
    property.diph.dwObj = 0;
    // DIPH_DEVICE addresses the device as a whole, which requires dwObj to be 0.
    property.diph.dwHow = DIPH_DEVICE;
    property.dwData = kRecords;
    DI_Check(device->SetProperty(DIPROP_BUFFERSIZE, &property.diph), context);
}

}  // namespace

const char* DI_ErrorName(HRESULT result) {
    for (const ErrorName& entry : kErrorNames)
        if (entry.result == result) return entry.name;
    return "DIERR_UNKNOWN";
}

// Only negative results are errors; DI_OK and positive status codes pass through silently.
void DI_Check(HRESULT result, const char* context) {
    if (result < 0) SYS_Error("%s -> %s", context, DI_ErrorName(result));
}

// The null and zero values let the destructor run on an object that Create never set up, or set up
// only in part.
CInput::CInput()
    : m_pKeys(nullptr),
      m_nMouseX(0),
      m_nMouseY(0),
      m_bMouseInside(0),
      m_nMinX(0),
      m_nMinY(0),
      m_nMaxX(0),
      m_nMaxY(0),
      m_bLeftButton(0),
      m_bRightButton(0),
      m_bKeyboardLost(0),
      m_bMouseLost(0),
      m_lpDI(nullptr),
      m_lpDIKeyboard(nullptr),
      m_lpDIMouse(nullptr),
      m_hWnd(nullptr),
      m_bMouseAcquired(0),
      m_bKeyboardAcquired(0),
      m_bMouseExclusive(0),
      m_pMouseThread(nullptr),
      m_hMouseEvent(nullptr),
      m_hrMouseFailure(DI_OK),
      m_bPolling(false) {}

CInput::~CInput() {
    if (m_lpDIKeyboard) {
        if (m_bKeyboardAcquired) m_lpDIKeyboard->Unacquire();
        m_lpDIKeyboard->Release();
        m_lpDIKeyboard = nullptr;
        if (m_bPolling) SYS_RemoveTimer(PollKeyboard);
        m_bPolling = false;
        m_bKeyboardAcquired = 0;
    }
    if (m_lpDIMouse) {
        // The thread uses the device, the event and g_pInput, so it has to end before any of them
        // is released or cleared.
        if (m_pMouseThread) m_pMouseThread->StopAndWake();
        delete m_pMouseThread;
        m_pMouseThread = nullptr;
        m_lpDIMouse->Unacquire();
        // Detach the event from the device before closing it, so that the device never signals a
        // closed handle.
        m_lpDIMouse->SetEventNotification(nullptr);
        if (m_hMouseEvent) CloseHandle(m_hMouseEvent);
        m_hMouseEvent = nullptr;
        m_lpDIMouse->Release();
        m_lpDIMouse = nullptr;
    }
    if (m_lpDI) m_lpDI->Release();
    m_lpDI = nullptr;
    m_nMouseX = 0;
    m_nMouseY = 0;
    if (g_pInput == this) g_pInput = nullptr;
    m_hWnd = nullptr;
    // The table comes from calloc, hence free and not delete.
    free(m_pKeys);
    m_pKeys = nullptr;
}

// Buffer size, event and cooperative level are set while a device is not acquired, because
// DirectInput refuses these changes later. A failed acquisition is not fatal here: it only marks
// the device as lost, to be tried again.
void CInput::Create(HINSTANCE instance, HWND window, int exclusive) {
    if (g_pInput) SYS_Error("CInput::Create() -> Only one input object canbe!");
    SYS_AddResponder(OnShutdown, SYS_EV_SHUTDOWN, 1);
    g_pInput = this;
    m_hWnd = window;
    DI_Check(DirectInputCreateA(instance, DIRECTINPUT_VERSION, &m_lpDI, nullptr),
             "CInput::Create()::DirectInputCreate()");
    DI_Check(m_lpDI->CreateDevice(GUID_SysKeyboard, &m_lpDIKeyboard, nullptr),
             "CInput::Create()::CreateDevice(Keyboard)");
    DI_Check(m_lpDIKeyboard->SetDataFormat(&c_dfDIKeyboard), "CInput::Create()::m_lpDIKeyboard->SetDataFormat()");
    DI_Check(m_lpDIKeyboard->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND),
             "CInput::Create()::m_lpDIKeyboard->SetCooperativeLevel()");
    SetBufferSize(m_lpDIKeyboard, "CInput::Create()::m_lpDIKeyboard->SetProperty");
    AcquireKeyboard();
    SYS_AddTimer(PollKeyboard, 0);
    m_bPolling = true;
    m_pKeys = static_cast<int32_t*>(calloc(256, sizeof(int32_t)));
    if (!m_pKeys) SYS_Error("CInput::Create() -> Can't allocate memory");
    m_nMinX = 0;
    m_nMinY = 0;
    // The maxima are exclusive for the stored position: a screen 1024 wide gives x from 0 to 1023.
    m_nMaxX = GetSystemMetrics(SM_CXSCREEN);
    m_nMaxY = GetSystemMetrics(SM_CYSCREEN);
    DI_Check(m_lpDI->CreateDevice(GUID_SysMouse, &m_lpDIMouse, nullptr), "CInput::Create()::CreateDevice(Mouse)");
    DI_Check(m_lpDIMouse->SetDataFormat(&c_dfDIMouse), "CInput::Create()::m_lpDIMouse->SetDataFormat()");
    // Auto-reset and initially unsignalled: each signal releases one wait of the mouse thread,
    // which then blocks again.
    m_hMouseEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!m_hMouseEvent) SYS_Error("CInput::Create()::Can't create Win32 event for mouse.");
    DI_Check(m_lpDIMouse->SetEventNotification(m_hMouseEvent), "CInput::Create()::m_lpDIMouse->SetEventNotification()");
    SetBufferSize(m_lpDIMouse, "CInput::Create()::m_lpDIMouse->SetProperty()");
    m_pMouseThread = new (std::nothrow) CMouseThread(this, m_hMouseEvent);
    if (!m_pMouseThread) SYS_Error("CInput::Create():Can't create object m_pMouseThread");
    // Set before Start, because the thread's loop calls through this pointer.
    m_pMouseThread->m_pfnWork = MouseExclusive;
    m_bMouseExclusive = exclusive;
    DI_Check(m_lpDIMouse->SetCooperativeLevel(
                 window, exclusive ? DISCL_EXCLUSIVE | DISCL_FOREGROUND : DISCL_NONEXCLUSIVE | DISCL_FOREGROUND),
             "CInput::Create()::m_lpDIMouse->SetCooperativeLevel()");
    AcquireMouse();
    SYS_AddResponder(OnActivate, SYS_EV_ACTIVATE, 1);
    m_pMouseThread->Start(THREAD_PRIORITY_NORMAL);
}

void CInput::CreateFromApp(CWnd* app) { Create(app->m_hInstance, app->m_hWnd, 0); }

void CInput::AcquireKeyboard() {
    if (!m_lpDIKeyboard) return;
    // The flags are set for success first and reversed only when all tries fail, so after the call
    // exactly one of the two is 1.
    m_bKeyboardAcquired = 1;
    m_bKeyboardLost = 0;
    if (AcquireDevice(m_lpDIKeyboard)) return;
    m_bKeyboardAcquired = 0;
    m_bKeyboardLost = 1;
}

void CInput::AcquireMouse() {
    if (!m_lpDIMouse) return;
    m_bMouseAcquired = 1;
    m_bMouseLost = 0;
    if (AcquireDevice(m_lpDIMouse)) return;
    m_bMouseAcquired = 0;
    m_bMouseLost = 1;
}

// A responder may delete the input object; the walk stops then.
void CInput::PollKeyboard(uint32_t) {
    CInput* input = g_pInput;
    if (!SYS_IsActive() || !input) return;
    // The exchange takes the failure and clears it in one step, so a failure stored meanwhile by
    // the mouse thread is not overwritten unseen. With DI_OK the check does nothing.
    HRESULT failure = input->m_hrMouseFailure.exchange(DI_OK);
    DI_Check(failure, kMouseReadContext);
    input->SendMouseEvents();
    if (g_pInput != input) return;
    if (input->m_bKeyboardLost) input->AcquireKeyboard();
    if (!input->m_bKeyboardAcquired) return;
    DWORD count = kRecords;
    HRESULT result = input->m_lpDIKeyboard->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), g_aKeyboardData, &count, 0);
    if (result == DIERR_NOTACQUIRED) {
        input->AcquireKeyboard();
        // GetDeviceData takes the capacity in count and returns the number of records there, so it
        // must be reset before a second read.
        count = kRecords;
        result = input->m_lpDIKeyboard->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), g_aKeyboardData, &count, 0);
        if (result != DI_OK) return;
    } else if (result == DIERR_INPUTLOST) {
        // After a loss the device is only reacquired; reading resumes at the next poll.
        input->AcquireKeyboard();
        return;
    } else if (result != DI_OK) {
        return;
    }
    // The object is compared before each record because the responder to the previous key may have
    // deleted it.
    for (DWORD i = 0; i < count && g_pInput == input; i++) {
        // The mask keeps the index within the 256 entries of m_pKeys.
        uint32_t code = g_aKeyboardData[i].dwOfs & 0xFF;
        bool pressed = (g_aKeyboardData[i].dwData & kPressed) != 0;
        // Updated before the event goes out, so a responder that looks at the table sees the new
        // state.
        input->m_pKeys[code] = pressed ? 1 : 0;
        SYS_SendEvent(pressed ? SYS_EV_KEYDOWN : SYS_EV_KEYUP, &code);
    }
}

void CInput::MouseExclusive(uint32_t) {
    CInput* input = g_pInput;
    if (!SYS_IsActive() || !input) return;
    if (input->m_bMouseLost) input->AcquireMouse();
    if (!input->m_bMouseAcquired) return;
    if (input->m_bMouseExclusive)
        input->ReadMouseExclusive();
    else
        input->ReadMouseShared();
}

// Exclusive: the position follows the summed motion.
void CInput::ReadMouseExclusive() {
    m_bMouseInside = 1;
    DWORD count = kRecords;
    HRESULT result = m_lpDIMouse->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), g_aMouseData, &count, 0);
    if (result == DIERR_INPUTLOST || result == DIERR_NOTACQUIRED) {
        m_lpDIMouse->Acquire();
        count = kRecords;
        result = m_lpDIMouse->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), g_aMouseData, &count, 0);
    }
    if (result < 0) {
        // Stored rather than reported, since this runs on the mouse thread; PollKeyboard raises it
        // on the main one.
        m_hrMouseFailure = result;
        return;
    }
    int32_t dx = 0, dy = 0;
    for (DWORD i = 0; i < count; i++) {
        const DIDEVICEOBJECTDATA& record = g_aMouseData[i];
        if (record.dwOfs == DIMOFS_X) dx += static_cast<int32_t>(record.dwData);
        if (record.dwOfs == DIMOFS_Y) dy += static_cast<int32_t>(record.dwData);
        if (record.dwOfs != DIMOFS_BUTTON0 && record.dwOfs != DIMOFS_BUTTON1) continue;
        // Motion is flushed before a button so that the click carries the position it happened at.
        // From (100, 100), the records X +3, Y -2, button 0 down, X +5 give a move to (103, 98), a
        // press there, then a move to (108, 98).
        if (dx || dy) FlushMotion(m_nMouseX + dx, m_nMouseY + dy);
        dx = dy = 0;
        Button(record.dwOfs, record.dwData);
    }
    if (dx || dy) FlushMotion(m_nMouseX + dx, m_nMouseY + dy);
}

// Not exclusive: the position is the system cursor's in the window; the
// motion records only tell that it moved. Buttons count only inside. The
// cursor is read after the records, so it is never older than they are.
void CInput::ReadMouseShared() {
    DWORD count = kRecords;
    HRESULT result = m_lpDIMouse->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), g_aMouseData, &count, 0);
    if (result == DIERR_NOTACQUIRED) {
        AcquireMouse();
        count = kRecords;
        result = m_lpDIMouse->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), g_aMouseData, &count, 0);
        if (result != DI_OK) return;
    } else if (result == DIERR_INPUTLOST) {
        AcquireMouse();
        // No records to handle, but the code goes on so that m_bMouseInside is still refreshed.
        count = 0;
    } else if (result != DI_OK) {
        return;
    }
    POINT cursor = {0, 0};
    GetCursorPos(&cursor);
    ScreenToClient(m_hWnd, &cursor);
    m_bMouseInside = m_nMinX < cursor.x && cursor.x <= m_nMaxX && m_nMinY < cursor.y && cursor.y <= m_nMaxY;
    int32_t dx = 0, dy = 0;
    for (DWORD i = 0; i < count; i++) {
        const DIDEVICEOBJECTDATA& record = g_aMouseData[i];
        if (record.dwOfs == DIMOFS_X) dx += static_cast<int32_t>(record.dwData);
        if (record.dwOfs == DIMOFS_Y) dy += static_cast<int32_t>(record.dwData);
        if ((record.dwOfs != DIMOFS_BUTTON0 && record.dwOfs != DIMOFS_BUTTON1) || !m_bMouseInside) continue;
        // All moves of one batch use the same cursor point. With the cursor at (200, 150), the
        // records X +4, button 0 down, X +1 give a move to (200, 150), a press there, and a second
        // move whose old and new positions are equal.
        if (dx || dy) FlushMotion(cursor.x, cursor.y);
        dx = dy = 0;
        Button(record.dwOfs, record.dwData);
    }
    if (dx || dy) FlushMotion(cursor.x, cursor.y);
}

// Clamping keeps the position below the maxima.
void CInput::FlushMotion(int32_t x, int32_t y) {
    int32_t previousX = m_nMouseX, previousY = m_nMouseY;
    if (x < m_nMinX) x = m_nMinX;
    if (y < m_nMinY) y = m_nMinY;
    if (x >= m_nMaxX) x = m_nMaxX - 1;
    if (y >= m_nMaxY) y = m_nMaxY - 1;
    m_nMouseX = x;
    m_nMouseY = y;
    // The event's four words are the new position followed by the one before it.
    QueueMouseEvent(SYS_EV_MOUSEMOVE, x, y, previousX, previousY);
}

// Callers pass only the offsets of buttons 0 and 1, so the else branch means button 1. The event
// uses the stored position, which is why pending motion is flushed first.
void CInput::Button(uint32_t offset, DWORD data) {
    bool pressed = (data & kPressed) != 0;
    if (offset == DIMOFS_BUTTON0) {
        m_bLeftButton = pressed ? 1 : 0;
        QueueMouseEvent(pressed ? SYS_EV_BUTTON0DOWN : SYS_EV_BUTTON0UP, m_nMouseX, m_nMouseY, 0, 0);
    } else {
        m_bRightButton = pressed ? 1 : 0;
        QueueMouseEvent(pressed ? SYS_EV_BUTTON1DOWN : SYS_EV_BUTTON1UP, m_nMouseX, m_nMouseY, 0, 0);
    }
}

void CInput::QueueMouseEvent(uint32_t code, int32_t a, int32_t b, int32_t c, int32_t d) {
    std::lock_guard<std::mutex> guard(m_mouseLock);
    // When the queue is full the newest event is the one lost; the position and button fields have
    // already been updated by then.
    if (m_mouseEvents.size() < kMouseEventLimit) m_mouseEvents.push_back(MouseEvent{code, {a, b, c, d}});
}

void CInput::SendMouseEvents() {
    std::deque<MouseEvent> events;
    {
        std::lock_guard<std::mutex> guard(m_mouseLock);
        // Swapping empties the queue in one short locked step, so responders run without the lock
        // and the mouse thread can go on queuing. Events added meanwhile wait for the next poll.
        events.swap(m_mouseEvents);
    }
    for (MouseEvent& event : events) {
        // The list is local, so it outlives an object deleted by a responder; only the pointer is
        // compared, and no member is touched after that.
        if (g_pInput != this) return;
        SYS_SendEvent(event.code, event.words);
    }
}

void CInput::DropMouseEvents() {
    std::lock_guard<std::mutex> guard(m_mouseLock);
    m_mouseEvents.clear();
}

// data points to an int: nonzero when the program becomes active, zero when it stops being so.
void CInput::OnActivate(void* data) {
    CInput* input = g_pInput;
    if (!input) return;
    if (*static_cast<int*>(data)) {
        input->AcquireMouse();
        input->AcquireKeyboard();
        return;
    }
    if (input->m_lpDIMouse) input->m_lpDIMouse->Unacquire();
    if (input->m_lpDIKeyboard) input->m_lpDIKeyboard->Unacquire();
    // Polls send nothing while the program is inactive, so events left in the queue would
    // otherwise arrive late, on return.
    input->DropMouseEvents();
}

// The object passed through Create must therefore come from new. The destructor clears g_pInput,
// and deleting null does nothing.
void CInput::OnShutdown(void*) { delete g_pInput; }
