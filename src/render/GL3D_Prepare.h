// GL3D_PREPARE: textures prepared from the kept bytes of their picture
// files (GL3D_TEXTURE::PrepareFromKept) on a helper thread, one after the
// other and at most GL3D_PREPARE_AHEAD ahead, while the thread of the
// rendering context takes them in the same order and uploads them. The
// helper's log lines are written as each texture is taken, after the lines
// the context's thread kept for it, so the log reads as if one thread had
// done it all. A preparation that met an error is reported as not done;
// the taker does the work again itself, where the error takes its usual
// course.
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
    // Stops the helper; textures not taken are left as they are.
    ~GL3D_PREPARE();
    GL3D_PREPARE(const GL3D_PREPARE&) = delete;
    GL3D_PREPARE& operator=(const GL3D_PREPARE&) = delete;

    // Queues the next texture; until it is taken it belongs to the helper.
    // The lines in log (if any; emptied) are written before the helper's;
    // ready false queues a texture whose work already failed, to be done
    // again.
    void Add(GL3D_TEXTURE* texture, SYS_LOGCAPTURE* log, bool ready);
    size_t Added() const { return m_Jobs.size(); }
    // Waits for the next texture and writes its log lines. 1 when it was
    // prepared (*begun: PrepareFromKept's result), 0 when its work met an
    // error (its lines are dropped), -1 when the helper was stopped for the
    // shutdown (the texture is going).
    int TakeNext(int* begun);
    // Stops the helper (this one, or every one under way) before the
    // textures it prepares go.
    void Stop();
    static void StopAll();

private:
    struct JOB {
        GL3D_TEXTURE* pTexture;
        GLint nMaxSize;
        SYS_LOGCAPTURE MainLog;
        SYS_LOGCAPTURE Log;
        bool bReady;
        int bRan;    // the preparation ran to its end
        int nBegun;  // PrepareFromKept's result
    };

    static void Prepare(void* job);
    void Run();

    std::vector<JOB> m_Jobs;  // reserved at once: the helper reads while jobs are added
    GLint m_nMaxSize;
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    size_t m_nQueued;  // jobs the helper may take (under m_Lock)
    size_t m_nDone;    // jobs the helper has finished
    size_t m_nTaken;   // jobs the context's thread has taken
    bool m_bStop;
    bool m_bHelper;  // the helper thread runs (else the work is done on take)
    std::thread m_Helper;
};
