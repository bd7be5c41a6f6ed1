// DirectInput devices: the system keyboard and mouse, buffering what the
// event pump hands them while they are acquired.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/dinput/dinput.h"
#include "platform/linux/dinput/dinput_internal.h"
#include "platform/win32/platform.h"

// Identities of this layer's own choosing.
const GUID GUID_SysKeyboard = {0x56C1A001, 0x7E11, 0x4B0A, {0x9D, 0x21, 0x4B, 0x45, 0x59, 0x42, 0x00, 0x01}};
const GUID GUID_SysMouse = {0x56C1A002, 0x7E11, 0x4B0A, {0x9D, 0x21, 0x4D, 0x4F, 0x55, 0x53, 0x00, 0x02}};
const GUID DIPROP_BUFFERSIZE = {0x56C1A101, 0x7E11, 0x4B0A, {0x9D, 0x21, 0x42, 0x55, 0x46, 0x53, 0x00, 0x01}};

// The keyboard state is 256 bytes; the mouse state three axes and four
// buttons. Records are what the devices deliver, so no object list is kept.
const DIDATAFORMAT c_dfDIKeyboard = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), 0, 256, 0, nullptr};
// Three axes of 4 bytes and four buttons of 1 byte make the 16 bytes, so the last button is at
// offset 15.
const DIDATAFORMAT c_dfDIMouse = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), 2, 16, 0, nullptr};

namespace {

enum DeviceKind { kKeyboard, kMouse };

const DWORD kPressed = 0x80;

// Counts input events, not records: the X and Y records of one mouse motion share a number, which
// lets a reader join them again.
std::atomic<DWORD> g_sequence{0};

// One keyboard or mouse with its own queue. The event pump fills it through Feed and the program
// empties it through GetDeviceData, possibly on another thread, so m_lock guards all that changes.
// Format, level, buffer size and event can be set only while the device is not acquired.
class Device : public IDirectInputDevice {
public:
    explicit Device(DeviceKind kind) : m_kind(kind) {}

    HRESULT SetDataFormat(const DIDATAFORMAT* format) override;
    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override;
    HRESULT SetProperty(REFGUID property, const DIPROPHEADER* header) override;
    HRESULT SetEventNotification(HANDLE event) override;
    HRESULT Acquire() override;
    HRESULT Unacquire() override;
    HRESULT GetDeviceData(DWORD recordSize, DIDEVICEOBJECTDATA* records, LPDWORD count, DWORD flags) override;
    ULONG Release() override;

    DeviceKind Kind() const { return m_kind; }
    void Feed(DWORD offset, DWORD data, DWORD sequence);
    void FocusChanged(HWND focus);
    bool WantsRelative(HWND focus);

private:
    std::mutex m_lock;
    DeviceKind m_kind;
    const DIDATAFORMAT* m_format = nullptr;
    HWND m_window = nullptr;
    // With this level a device can be acquired without a call to SetCooperativeLevel, as no focus
    // is asked for.
    DWORD m_level = DISCL_NONEXCLUSIVE | DISCL_BACKGROUND;
    DWORD m_bufferSize = 0;
    std::deque<DIDEVICEOBJECTDATA> m_buffer;
    bool m_overflow = false;
    bool m_acquired = false;
    // Set when the focus takes the device away, and cleared by the first read that reports it, by
    // Acquire or by Unacquire.
    bool m_lost = false;
    HANDLE m_event = nullptr;
    ULONG m_references = 1;
};

// Guards the list and keeps its devices alive during a visit. Where both locks are held, this one
// is taken first and the device's m_lock second; the other order could deadlock.
std::mutex g_devicesLock;
std::vector<Device*> g_devices;

// The list stays locked while visit runs, so visit must not create a device or release the last
// reference to one.
template <typename Visit>
void ForEachDevice(DeviceKind kind, Visit visit) {
    std::lock_guard<std::mutex> guard(g_devicesLock);
    for (Device* device : g_devices)
        if (device->Kind() == kind) visit(device);
}

HRESULT Device::SetDataFormat(const DIDATAFORMAT* format) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_acquired) return DIERR_ACQUIRED;
    // Formats are compared by address: a copy of the predefined format is refused.
    if (format != (m_kind == kKeyboard ? &c_dfDIKeyboard : &c_dfDIMouse)) return DIERR_INVALIDPARAM;
    m_format = format;
    return DI_OK;
}

HRESULT Device::SetCooperativeLevel(HWND window, DWORD flags) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_acquired) return DIERR_ACQUIRED;
    if (!PLAT_IsWindow(window)) return E_HANDLE;
    // Each test is an exclusive or, true when just one flag of the pair is set. Both flags (3) or
    // neither give false, and the call fails with the old level kept.
    bool oneAccess = !(flags & DISCL_EXCLUSIVE) != !(flags & DISCL_NONEXCLUSIVE);
    bool oneScope = !(flags & DISCL_FOREGROUND) != !(flags & DISCL_BACKGROUND);
    if (!oneAccess || !oneScope) return DIERR_INVALIDPARAM;
    if (m_kind == kKeyboard && (flags & DISCL_EXCLUSIVE) && (flags & DISCL_BACKGROUND)) return DIERR_UNSUPPORTED;
    m_window = window;
    m_level = flags;
    return DI_OK;
}

HRESULT Device::SetProperty(REFGUID property, const DIPROPHEADER* header) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_acquired) return DIERR_ACQUIRED;
    // Compared by address as well, so callers must pass DIPROP_BUFFERSIZE itself.
    if (&property != &DIPROP_BUFFERSIZE) return DIERR_UNSUPPORTED;
    if (!header || header->dwSize != sizeof(DIPROPDWORD) || header->dwHeaderSize != sizeof(DIPROPHEADER) ||
        header->dwHow != DIPH_DEVICE || header->dwObj != 0)
        return DIERR_INVALIDPARAM;
    // The cast relies on the header being the first member of DIPROPDWORD and on the dwSize check
    // above, which shows that dwData follows it.
    m_bufferSize = reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
    return DI_OK;
}

HRESULT Device::SetEventNotification(HANDLE event) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_acquired) return DIERR_ACQUIRED;
    if (event && !PLAT_IsHandle(event)) return E_HANDLE;
    m_event = event;
    return DI_OK;
}

HRESULT Device::Acquire() {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_format) return DIERR_INVALIDPARAM;
    if ((m_level & DISCL_FOREGROUND) && PLAT_GetFocusWindow() != m_window) return DIERR_OTHERAPPHASPRIO;
    // Only a new acquisition starts with an empty queue; acquiring again keeps the records that
    // wait to be read.
    if (!m_acquired) {
        m_buffer.clear();
        m_overflow = false;
    }
    m_acquired = true;
    m_lost = false;
    return DI_OK;
}

HRESULT Device::Unacquire() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_lost = false;
    if (!m_acquired) return DI_NOEFFECT;
    m_acquired = false;
    m_buffer.clear();
    return DI_OK;
}

HRESULT Device::GetDeviceData(DWORD recordSize, DIDEVICEOBJECTDATA* records, LPDWORD count, DWORD flags) {
    if (!count || recordSize != sizeof(DIDEVICEOBJECTDATA)) return DIERR_INVALIDPARAM;
    std::lock_guard<std::mutex> guard(m_lock);
    // The loss is told once. Until the device is acquired again, later reads return
    // DIERR_NOTACQUIRED.
    if (m_lost) {
        m_lost = false;
        *count = 0;
        return DIERR_INPUTLOST;
    }
    if (!m_acquired) {
        *count = 0;
        return DIERR_NOTACQUIRED;
    }
    if (m_bufferSize == 0) {
        *count = 0;
        return DIERR_NOTBUFFERED;
    }
    // With 5 records waiting and *count at 3, three are taken and two stay. Null records copies
    // nothing but still removes them, so without DIGDD_PEEK it discards input, and with it it only
    // counts.
    size_t taken = std::min<size_t>(*count, m_buffer.size());
    if (records) std::copy(m_buffer.begin(), m_buffer.begin() + static_cast<ptrdiff_t>(taken), records);
    // The records come along with the overflow result, so callers must not treat it as a failure.
    // A peek leaves the mark set for the next read.
    HRESULT result = m_overflow ? DI_BUFFEROVERFLOW : DI_OK;
    if (!(flags & DIGDD_PEEK)) {
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<ptrdiff_t>(taken));
        m_overflow = false;
    }
    *count = static_cast<DWORD>(taken);
    return result;
}

ULONG Device::Release() {
    ULONG left;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        left = --m_references;
    }
    // m_lock is free again here, which keeps the lock order and lets the device be deleted. It
    // leaves the list first, so the event pump can't reach a deleted device.
    if (left == 0) {
        {
            std::lock_guard<std::mutex> guard(g_devicesLock);
            g_devices.erase(std::find(g_devices.begin(), g_devices.end(), this));
        }
        delete this;
    }
    return left;
}

// A full buffer keeps what it holds and notes the loss.
void Device::Feed(DWORD offset, DWORD data, DWORD sequence) {
    // Copied under the lock but signalled after it, so that a reader woken by the event doesn't at
    // once block on m_lock.
    HANDLE event;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_acquired || m_bufferSize == 0) return;
        if (m_buffer.size() >= m_bufferSize) {
            m_overflow = true;
            return;
        }
        m_buffer.push_back(DIDEVICEOBJECTDATA{offset, data, GetTickCount(), sequence});
        event = m_event;
    }
    if (event) SetEvent(event);
}

void Device::FocusChanged(HWND focus) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_acquired || !(m_level & DISCL_FOREGROUND) || focus == m_window) return;
    m_acquired = false;
    m_lost = true;
    // Input from before the loss is dropped, and the next read gets DIERR_INPUTLOST instead.
    m_buffer.clear();
}

bool Device::WantsRelative(HWND focus) {
    std::lock_guard<std::mutex> guard(m_lock);
    // The test for a null focus keeps a device without a window from matching when no window has
    // the focus.
    return m_acquired && (m_level & DISCL_EXCLUSIVE) && focus && focus == m_window;
}

// Only creates devices and keeps no link to them, so they stay usable after this object is
// released.
class DirectInput : public IDirectInput {
public:
    HRESULT CreateDevice(REFGUID device, LPDIRECTINPUTDEVICE* result, void* outer) override {
        if (!result) return DIERR_INVALIDPARAM;
        *result = nullptr;
        if (outer) return DIERR_INVALIDPARAM;
        DeviceKind kind;
        // Devices are compared by content, so a copy of the GUID works too. The struct has no
        // padding (4 + 2 + 2 + 8 = 16 bytes) that could differ.
        if (memcmp(&device, &GUID_SysKeyboard, sizeof(GUID)) == 0)
            kind = kKeyboard;
        else if (memcmp(&device, &GUID_SysMouse, sizeof(GUID)) == 0)
            kind = kMouse;
        else
            return DIERR_OBJECTNOTFOUND;
        auto* created = new Device(kind);
        {
            std::lock_guard<std::mutex> guard(g_devicesLock);
            g_devices.push_back(created);
        }
        *result = created;
        return DI_OK;
    }

    ULONG Release() override {
        ULONG left = --m_references;
        if (left == 0) delete this;
        return left;
    }

private:
    std::atomic<ULONG> m_references{1};
};

void OnKey(int sdlScancode, bool pressed) {
    int scanCode = DInput_KeyCode(sdlScancode);
    // Keys without a scan code are dropped before they use up a sequence number.
    if (!scanCode) return;
    DWORD sequence = ++g_sequence;
    ForEachDevice(kKeyboard, [&](Device* device) {
        device->Feed(static_cast<DWORD>(scanCode), pressed ? kPressed : 0, sequence);
    });
}

void OnMouseMotion(int dx, int dy) {
    DWORD sequence = ++g_sequence;
    ForEachDevice(kMouse, [&](Device* device) {
        // An axis that didn't move gets no record. Negative motion wraps into the unsigned field:
        // -3 is stored as 0xFFFFFFFD, and the reader casts it back to a signed value.
        if (dx) device->Feed(DIMOFS_X, static_cast<DWORD>(dx), sequence);
        if (dy) device->Feed(DIMOFS_Y, static_cast<DWORD>(dy), sequence);
    });
}

void OnMouseButton(int button, bool pressed) {
    // Buttons 0 to 3 map to offsets 12 to 15; a higher number would point past the mouse state.
    if (button < 0 || button > 3) return;
    DWORD sequence = ++g_sequence;
    ForEachDevice(kMouse, [&](Device* device) {
        device->Feed(static_cast<DWORD>(DIMOFS_BUTTON0 + button), pressed ? kPressed : 0, sequence);
    });
}

void OnMouseWheel(int dz) {
    DWORD sequence = ++g_sequence;
    ForEachDevice(kMouse, [&](Device* device) { device->Feed(DIMOFS_Z, static_cast<DWORD>(dz), sequence); });
}

void OnFocusChanged(HWND focus) {
    ForEachDevice(kKeyboard, [&](Device* device) { device->FocusChanged(focus); });
    ForEachDevice(kMouse, [&](Device* device) { device->FocusChanged(focus); });
}

bool WantsRelativeMouse() {
    HWND focus = PLAT_GetFocusWindow();
    bool wanted = false;
    ForEachDevice(kMouse, [&](Device* device) { wanted = wanted || device->WantsRelative(focus); });
    return wanted;
}

// Plugged into the win32 event pump before main: a program that links this
// layer hears every input event from its start.
const PLAT_INPUTSINK kInputSink = {OnKey,        OnMouseMotion,  OnMouseButton,
                                   OnMouseWheel, OnFocusChanged, WantsRelativeMouse};
// Stands after g_devices because objects of one file are constructed in order: the list must exist
// before events can arrive.
struct InputSinkPlug {
    InputSinkPlug() { PLAT_SetInputSink(&kInputSink); }
} g_inputSinkPlug;

}  // namespace

HRESULT DirectInputCreateA(HINSTANCE instance, DWORD version, LPDIRECTINPUT* result, void* outer) {
    if (!result) return DIERR_INVALIDPARAM;
    *result = nullptr;
    if (!instance || outer) return DIERR_INVALIDPARAM;
    // Versions from 0x0300 to 0x0700 are accepted, and all get the same object; 0x0500, for
    // example, passes both tests.
    if (version > DIRECTINPUT_VERSION) return DIERR_OLDDIRECTINPUTVERSION;
    if (version < 0x0300) return DIERR_BETADIRECTINPUTVERSION;
    *result = new DirectInput;
    return DI_OK;
}
