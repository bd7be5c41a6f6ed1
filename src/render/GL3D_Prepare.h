// GL3D_PREPARE: textures prepared from the kept bytes of their picture
// files on two helper threads, one after the other and at most
// GL3D_PREPARE_AHEAD ahead of the thread of the rendering context, which
// takes them in the same order and uploads them. One helper reads each
// picture (GL3D_TEXTURE::ReadFromKept), the other rescales it
// (BeginRescale) while the first reads the next. The helpers' log lines
// are written as each texture is taken, after the lines the context's
// thread kept for it, so the log reads as if one thread had done it all.
// Work that met an error is reported as not done; the taker does it again
// itself, where the error takes its usual course. That work may run while
// the helpers prepare the next textures: a helper touches only its own
// job's texture, and the loaders and conversions keep their state per call.
#pragma once

#include <GL/gl.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "render/GL3D_Texture.h"
#include "system/System.h"

#define GL3D_PREPARE_AHEAD 2

class GL3D_PREPARE {
public:
    // Room for count textures, prepared for sides up to maxSize.
    GL3D_PREPARE(size_t count, GLint maxSize);
    // Stops the helpers; textures not taken are left as they are.
    ~GL3D_PREPARE();
    GL3D_PREPARE(const GL3D_PREPARE&) = delete;
    GL3D_PREPARE& operator=(const GL3D_PREPARE&) = delete;

    // Queues the next texture; until it is taken it belongs to the helpers.
    // The lines in log (if any; emptied) are written before the helpers';
    // ready false queues a texture whose work already failed, to be done
    // again.
    void Add(GL3D_TEXTURE* texture, SYS_KEPTLINES* log, bool ready);
    // Waits for the next texture and writes its log lines. 1 when it was
    // prepared (*begun: BeginRescale's result), 0 when its work met an
    // error (its lines are dropped), -1 when the helpers were stopped for
    // the shutdown (the texture is going).
    int TakeNext(int* begun);
    // Stops the helpers (these, or all under way) before the textures they
    // prepare go.
    void Stop();
    static void StopAll();

private:
    struct JOB {
        GL3D_TEXTURE* pTexture;
        GLint nMaxSize;
        SYS_KEPTLINES MainLog;
        SYS_KEPTLINES Log;
        bool bReady;
        int bRead;   // the reading ran to its end
        int bRan;    // and so did the rescale
        int nBegun;  // BeginRescale's result
    };

    static void Read(void* job);
    static void Rescale(void* job);
    void RunReader();
    void RunScaler();
    // Waits until the helper may take job i, or the stop; false at the stop.
    bool WaitFor(size_t i, const size_t& limit, bool ahead);
    void Finished(size_t* counter, size_t i);

    std::vector<JOB> m_Jobs;  // reserved at once: the helpers read while jobs are added
    GLint m_nMaxSize;
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    // Under m_Lock: jobs queued, read, rescaled and taken.
    size_t m_nQueued;
    size_t m_nRead;
    size_t m_nDone;
    size_t m_nTaken;
    bool m_bStop;
    bool m_bHelpers;  // the helpers run (else the work is done on take)
    std::thread m_Reader;
    std::thread m_Scaler;
};
