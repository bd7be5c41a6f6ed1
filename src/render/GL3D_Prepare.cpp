#include "render/GL3D_Prepare.h"

#include <algorithm>
#include <system_error>

namespace {

// The preparations under way (the context's thread only).
std::vector<GL3D_PREPARE*> g_apPreparing;

}  // namespace

GL3D_PREPARE::GL3D_PREPARE(size_t count, GLint maxSize)
    : m_nMaxSize(maxSize), m_nQueued(0), m_nDone(0), m_nTaken(0), m_bStop(false), m_bHelper(false) {
    m_Jobs.reserve(count);
    g_apPreparing.push_back(this);
    if (count == 0) return;
    try {
        m_Helper = std::thread(&GL3D_PREPARE::Run, this);
        m_bHelper = true;
    } catch (const std::system_error&) {
    }
}

GL3D_PREPARE::~GL3D_PREPARE() {
    Stop();
    for (JOB& job : m_Jobs) {
        SYS_FreeCapturedLog(&job.MainLog);
        SYS_FreeCapturedLog(&job.Log);
    }
    g_apPreparing.erase(std::remove(g_apPreparing.begin(), g_apPreparing.end(), this), g_apPreparing.end());
}

void GL3D_PREPARE::StopAll() {
    for (GL3D_PREPARE* prepare : g_apPreparing) prepare->Stop();
}

void GL3D_PREPARE::Stop() {
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_bStop = true;
    }
    m_Changed.notify_all();
    if (m_Helper.joinable()) m_Helper.join();
}

void GL3D_PREPARE::Add(GL3D_TEXTURE* texture, SYS_LOGCAPTURE* log, bool ready) {
    SYS_ASSERT(m_Jobs.size() < m_Jobs.capacity());
    m_Jobs.push_back({texture, m_nMaxSize, {nullptr, 0, 0}, {nullptr, 0, 0}, ready, 0, 0});
    if (log) {
        m_Jobs.back().MainLog = *log;
        *log = {nullptr, 0, 0};
    }
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_nQueued = m_Jobs.size();
    }
    m_Changed.notify_all();
}

void GL3D_PREPARE::Prepare(void* data) {
    JOB* job = static_cast<JOB*>(data);
    job->nBegun = job->pTexture->PrepareFromKept(job->nMaxSize);
}

void GL3D_PREPARE::Run() {
    for (size_t i = 0;; i++) {
        {
            std::unique_lock<std::mutex> guard(m_Lock);
            m_Changed.wait(guard, [&] { return m_bStop || (i < m_nQueued && i < m_nTaken + GL3D_PREPARE_AHEAD); });
            if (m_bStop) return;
        }
        JOB& job = m_Jobs[i];
        if (job.bReady) job.bRan = SYS_RunCaptured(Prepare, &job, &job.Log);
        {
            std::lock_guard<std::mutex> guard(m_Lock);
            m_nDone = i + 1;
        }
        m_Changed.notify_all();
    }
}

int GL3D_PREPARE::TakeNext(int* begun) {
    const size_t i = m_nTaken;
    SYS_ASSERT(i < m_Jobs.size());
    JOB& job = m_Jobs[i];
    if (m_bHelper) {
        std::unique_lock<std::mutex> guard(m_Lock);
        m_Changed.wait(guard, [&] { return m_bStop || m_nDone > i; });
        if (m_nDone <= i) return -1;
    }
    int result = 0;
    if (job.bReady && m_bHelper) {
        result = job.bRan;
    } else if (job.bReady) {
        SYS_WriteCapturedLog(&job.MainLog);
        job.nBegun = job.pTexture->PrepareFromKept(m_nMaxSize);
        result = 1;
    }
    if (result) {
        SYS_WriteCapturedLog(&job.MainLog);
        SYS_WriteCapturedLog(&job.Log);
        *begun = job.nBegun;
    }
    SYS_FreeCapturedLog(&job.MainLog);
    SYS_FreeCapturedLog(&job.Log);
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_nTaken = i + 1;
    }
    m_Changed.notify_all();
    return result;
}
