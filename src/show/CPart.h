// CPart: the interface of the presentation's parts.
#pragma once

#include <cstdint>

class CPart {
public:
    virtual ~CPart() {}
    // position: the soundtrack's playing position in bytes, shifted right by
    // 8; delta: the presentation timer's last delta factor.
    virtual void Render(uint32_t position, float delta) = 0;
    // Back to the state before the first frame.
    virtual void Reset() = 0;
};
