// Rescaling packed 8-bit pixels with the box filter of GLU's gluScaleImage,
// byte for byte the same results, for any size to any size. The work is
// pure computation on the caller's buffers, split by rows across the
// machine's cores.
#pragma once

#include <cstdint>
#include <thread>

// Scales widthIn x heightIn pixels of components bytes each (3 or 4), rows
// packed, into widthOut x heightOut pixels at out. 0 on success (as
// gluScaleImage), GLU_INVALID_VALUE for a side below 0 or another component
// count, GLU_OUT_OF_MEMORY when the filter's tables find no memory; out is
// then left unwritten.
int GL3D_ScaleImage(int components, int widthIn, int heightIn, const uint8_t* in, int widthOut, int heightOut,
                    uint8_t* out);

// GL3D_ScaleImage on a thread of its own while the caller goes on (on the
// caller's thread when no thread can be started), or at once.
class GL3D_RESCALE {
public:
    GL3D_RESCALE() : m_nResult(0) {}
    ~GL3D_RESCALE() { Finish(); }
    GL3D_RESCALE(const GL3D_RESCALE&) = delete;
    GL3D_RESCALE& operator=(const GL3D_RESCALE&) = delete;

    // Starts the rescale; the buffers must stay until Finish.
    void Start(int components, int widthIn, int heightIn, const uint8_t* in, int widthOut, int heightOut,
               uint8_t* out);
    // The rescale on the caller's thread, its result kept for Finish.
    void Run(int components, int widthIn, int heightIn, const uint8_t* in, int widthOut, int heightOut,
             uint8_t* out);
    // Waits for the rescale started last; GL3D_ScaleImage's result, 0 when
    // none was started.
    int Finish();

private:
    std::thread m_thread;
    int m_nResult;
};
