/*
 * Runs queued textures through two stages, a reading thread and a rescaling thread, and gives the
 * results to the context's thread in queue order. The counters m_nQueued, m_nRead, m_nDone and
 * m_nTaken join the stages: each is raised under m_Lock once its step of a job is over, which lets
 * the next stage go on. If the threads cannot be started, TakeNext does the work itself.
 */
#include "render/GL3D_Prepare.h"

#include <algorithm>
#include <system_error>

namespace {

// The preparations under way (the context's thread only).
std::vector<GL3D_PREPARE*> g_apPreparing;

}  // namespace

GL3D_PREPARE::GL3D_PREPARE(size_t count, GLint maxSize)
    : m_nMaxSize(maxSize), m_nQueued(0), m_nRead(0), m_nDone(0), m_nTaken(0), m_bStop(false), m_bHelpers(false) {
    m_Jobs.reserve(count);
    g_apPreparing.push_back(this);
    if (count == 0) return;
    try {
        m_Reader = std::thread(&GL3D_PREPARE::RunReader, this);
        m_Scaler = std::thread(&GL3D_PREPARE::RunScaler, this);
        m_bHelpers = true;
    } catch (const std::system_error&) {
        // The reader may already be running when the scaler fails to start; it is joined here, and
        // m_bHelpers stays false.
        Stop();
        m_bStop = false;
    }
}

GL3D_PREPARE::~GL3D_PREPARE() {
    Stop();
    for (JOB& job : m_Jobs) {
        SYS_FreeKeptLines(&job.MainLog);
        SYS_FreeKeptLines(&job.Log);
    }
    g_apPreparing.erase(std::remove(g_apPreparing.begin(), g_apPreparing.end(), this), g_apPreparing.end());
}

void GL3D_PREPARE::StopAll() {
    for (GL3D_PREPARE* prepare : g_apPreparing) prepare->Stop();
}

void GL3D_PREPARE::Stop() {
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        // Set under the lock so that a thread between testing its condition and going to sleep
        // cannot miss the wake-up.
        m_bStop = true;
    }
    m_Changed.notify_all();
    if (m_Reader.joinable()) m_Reader.join();
    if (m_Scaler.joinable()) m_Scaler.join();
}

void GL3D_PREPARE::Add(GL3D_TEXTURE* texture, SYS_KEPTLINES* log, bool ready) {
    // Growing the vector would move jobs the helpers hold references to, so the constructor's
    // count is a hard limit.
    SYS_ASSERT(m_Jobs.size() < m_Jobs.capacity());
    m_Jobs.push_back({texture, m_nMaxSize, {nullptr, 0, 0}, {nullptr, 0, 0}, ready, 0, 0, 0});
    if (log) {
        m_Jobs.back().MainLog = *log;
        *log = {nullptr, 0, 0};
    }
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        // Raising the count publishes the job to the reader, so the job must be complete by now.
        m_nQueued = m_Jobs.size();
    }
    m_Changed.notify_all();
}

void GL3D_PREPARE::Read(void* job) { static_cast<JOB*>(job)->pTexture->ReadFromKept(); }

void GL3D_PREPARE::Rescale(void* data) {
    JOB* job = static_cast<JOB*>(data);
    job->nBegun = job->pTexture->BeginRescale(job->nMaxSize);
}

bool GL3D_PREPARE::WaitFor(size_t i, const size_t& limit, bool ahead) {
    std::unique_lock<std::mutex> guard(m_Lock);
    // limit is a reference, so each wake-up sees the counter's current value. With
    // GL3D_PREPARE_AHEAD at 2 and nothing taken, the reader may do jobs 0 and 1; job 2 waits for
    // the first take.
    m_Changed.wait(guard, [&] { return m_bStop || (i < limit && (!ahead || i < m_nTaken + GL3D_PREPARE_AHEAD)); });
    return !m_bStop;
}

void GL3D_PREPARE::Finished(size_t* counter, size_t i) {
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        *counter = i + 1;
    }
    m_Changed.notify_all();
}

void GL3D_PREPARE::RunReader() {
    for (size_t i = 0; WaitFor(i, m_nQueued, true); i++) {
        JOB& job = m_Jobs[i];
        // A job that is not ready is skipped but still counted, or the scaler and the taker would
        // wait on it for ever.
        if (job.bReady) job.bRead = SYS_RunDeferred(Read, &job, &job.Log);
        Finished(&m_nRead, i);
    }
}

void GL3D_PREPARE::RunScaler() {
    for (size_t i = 0; WaitFor(i, m_nRead, false); i++) {
        JOB& job = m_Jobs[i];
        if (job.bReady && job.bRead) job.bRan = SYS_RunDeferred(Rescale, &job, &job.Log);
        Finished(&m_nDone, i);
    }
}

int GL3D_PREPARE::TakeNext(int* begun) {
    const size_t i = m_nTaken;
    SYS_ASSERT(i < m_Jobs.size());
    JOB& job = m_Jobs[i];
    if (m_bHelpers && !WaitFor(i, m_nDone, false)) return -1;
    // Without helpers the work is done here, its lines going straight to
    // the log after the ones kept for it.
    if (job.bReady && !m_bHelpers) {
        SYS_WriteKeptLines(&job.MainLog);
        job.nBegun = job.pTexture->PrepareFromKept(m_nMaxSize);
        job.bRan = 1;
    }
    const int result = job.bReady && job.bRan ? 1 : 0;
    if (result) {
        SYS_WriteKeptLines(&job.MainLog);
        SYS_WriteKeptLines(&job.Log);
        *begun = job.nBegun;
    }
    SYS_FreeKeptLines(&job.MainLog);
    SYS_FreeKeptLines(&job.Log);
    Finished(&m_nTaken, i);
    return result;
}
