#include "archive/formats/zip/zip_prefetch.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>
#include <utility>

#include "archive/core/errors.h"
#include "archive/core/in_file_stream.h"

class CZipPrefetch::CFileInput : public IZipPlainInput {
  public:
    CFileInput(CVekInFileStream* file, uint64_t size) : m_file(file), m_size(size) {}
    bool ReadAt(uint64_t position, void* buffer, unsigned n, unsigned* got) override {
        return m_file->ReadAt(static_cast<int64_t>(position), buffer, n, got) != 0;
    }
    uint64_t Size() override { return m_size; }

  private:
    CVekInFileStream* m_file;
    uint64_t m_size;
};

// Copies each piece into the ring and queues it for the extracting thread, waiting while the
// ring is full.
class CZipPrefetch::CWorkerOutput : public IZipPlainOutput {
  public:
    CWorkerOutput(CZipPrefetch& owner, unsigned position) : m_owner(owner), m_position(position) {}

    bool Piece(const uint8_t* data, unsigned n, int64_t consumed) override {
        std::unique_lock<std::mutex> lock(m_owner.m_lock);
        size_t offset = 0;
        for (;;) {
            if (!m_owner.Wanted(m_position)) {
                return false;
            }
            if (m_owner.m_events.size() < kMaxWaiting && (n == 0 || m_owner.FindRoom(n, &offset))) {
                break;
            }
            m_owner.WaitForRoom(lock);
        }
        SEvent event;
        event.position = m_position;
        event.offset = offset;
        event.size = n;
        event.consumed = consumed;
        try {
            if (n > 0) {
                m_owner.m_used.push_back({offset, n, false});
                m_owner.m_head = offset + n;
                m_owner.m_held += n;
            }
            // The extracting thread reads the stretch only once the event is queued, below.
            lock.unlock();
            if (n > 0) {
                std::memcpy(m_owner.m_ring.get() + offset, data, n);
            }
            lock.lock();
            m_owner.m_events.push_back(event);
        } catch (const std::bad_alloc&) {
            if (!lock.owns_lock()) {
                lock.lock();
            }
            if (n > 0 && !m_owner.m_used.empty() && m_owner.m_used.back().offset == offset) {
                m_owner.Release(offset);
            }
            m_noMemory = true;
            return false;
        }
        m_handedOut = true;
        if (m_owner.m_extractionWaits) {
            m_owner.m_extractionWakes.notify_one();
        }
        return true;
    }

    bool NoMemory() const { return m_noMemory; }
    bool HandedOut() const { return m_handedOut; }

  private:
    CZipPrefetch& m_owner;
    unsigned m_position;
    bool m_noMemory = false;
    bool m_handedOut = false;
};

bool CZipPrefetch::Start(CVekInFileStream* file, std::vector<SJob> jobs) {
    Stop();
    m_ring.reset(new (std::nothrow) uint8_t[kRingSize]);
    if (!m_ring) {
        return false;
    }
    m_jobs = std::move(jobs);
    m_file = file;
    m_fileSize = file->GetSize();
    m_head = 0;
    m_held = 0;
    m_reached = 0;
    m_stop = false;
    try {
        m_thread = std::thread(&CZipPrefetch::Run, this);
        return true;
    } catch (const std::system_error&) {
    }
    Stop();
    return false;
}

void CZipPrefetch::Stop() {
    if (m_thread.joinable()) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_stop = true;
        }
        m_workerWakes.notify_all();
        m_thread.join();
    }
    m_jobs.clear();
    m_jobs.shrink_to_fit();
    m_events.clear();
    m_used.clear();
    m_ring.reset();
    m_file = nullptr;
}

bool CZipPrefetch::FindRoom(size_t size, size_t* offset) const {
    if (m_used.empty()) {
        *offset = 0;
        return size <= kRingSize;
    }
    // In use: from the oldest stretch to m_head, going round the end of the ring. The free
    // part never closes up entirely, so that a full ring never looks empty.
    size_t oldest = m_used.front().offset;
    if (m_head > oldest) {
        if (kRingSize - m_head >= size) {
            *offset = m_head;
            return true;
        }
        if (size < oldest) {
            *offset = 0;
            return true;
        }
        return false;
    }
    if (oldest - m_head > size) {
        *offset = m_head;
        return true;
    }
    return false;
}

void CZipPrefetch::Release(size_t offset) {
    for (SStretch& stretch : m_used) {
        if (stretch.offset == offset && !stretch.released) {
            stretch.released = true;
            m_held -= stretch.size;
            break;
        }
    }
    while (!m_used.empty() && m_used.front().released) {
        m_used.pop_front();
    }
}

void CZipPrefetch::WaitForRoom(std::unique_lock<std::mutex>& lock) {
    m_workerWaits = true;
    m_workerWakes.wait(lock);
    m_workerWaits = false;
}

void CZipPrefetch::WakeWorker(bool always) {
    // Not for every piece written: the thread would wake to decode one piece and wait again,
    // and the two threads would take turns instead of running side by side. It goes on once
    // half the room is free again.
    if (m_workerWaits &&
        (always || (m_held <= kRingSize / 2 && m_events.size() <= kMaxWaiting / 2))) {
        m_workerWakes.notify_one();
    }
}

const CZipPrefetch::SJob* CZipPrefetch::JobAt(unsigned position) const {
    auto found = std::lower_bound(m_jobs.begin(), m_jobs.end(), position,
                                  [](const SJob& job, unsigned p) { return job.position < p; });
    return found != m_jobs.end() && found->position == position ? &*found : nullptr;
}

void CZipPrefetch::Run() {
    CZipPlainDecoder decoder;
    CFileInput input(m_file, m_fileSize);
    for (const SJob& job : m_jobs) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_stop) {
                break;
            }
            if (!Wanted(job.position)) {
                continue;  // passed over: nobody waits for it
            }
        }
        CWorkerOutput output(*this, job.position);
        SEvent end;
        end.position = job.position;
        end.end = true;
        end.result = decoder.Decode(job.entry, input, output, &end.facts, &end.crc, &end.error);
        if (output.NoMemory()) {
            // Nothing handed out yet: the extracting thread may still decode it itself.
            end.result = output.HandedOut() ? EZipPlain::kFailed : EZipPlain::kNotTaken;
            end.error = VEKERR_READ_DATA;
        }
        std::unique_lock<std::mutex> lock(m_lock);
        // Outcomes wait like pieces: a run of entries the thread does not take must not pile up.
        while (!m_stop && m_events.size() >= kMaxWaiting) {
            WaitForRoom(lock);
        }
        if (m_stop) {
            break;
        }
        try {
            m_events.push_back(end);
        } catch (const std::bad_alloc&) {
            // The extracting thread would wait for this outcome for ever: it decodes everything
            // itself from here on.
            m_reached = ~0u;
            m_extractionWakes.notify_one();
            break;
        }
        if (m_extractionWaits) {
            m_extractionWakes.notify_one();
        }
    }
    decoder.Release();
}

EZipPlain CZipPrefetch::Consume(unsigned position, const SZipPlainEntry& entry,
                                IZipPlainOutput& output, SZipLocalFacts* facts, uint32_t* crc,
                                unsigned* error) {
    std::unique_lock<std::mutex> lock(m_lock);
    if (position < m_reached) {
        return EZipPlain::kNotTaken;  // the thread gave up
    }
    m_reached = position;
    const SJob* job = JobAt(position);
    if (job == nullptr || !(job->entry == entry)) {
        m_reached = position + 1;
        WakeWorker(true);  // it may be busy with this entry: it is to stop
        return EZipPlain::kNotTaken;
    }
    for (;;) {
        // Whatever belongs to entries passed over goes.
        while (!m_events.empty() && m_events.front().position < position) {
            Drop(m_events.front());
            m_events.pop_front();
        }
        if (m_events.empty()) {
            if (m_reached > position) {
                return EZipPlain::kNotTaken;  // the thread gave up
            }
            WakeWorker(false);
            m_extractionWaits = true;
            m_extractionWakes.wait(lock);
            m_extractionWaits = false;
            continue;
        }
        SEvent event = m_events.front();
        m_events.pop_front();
        if (event.end) {
            m_reached = position + 1;
            WakeWorker(false);
            *facts = event.facts;
            *crc = event.crc;
            *error = event.error;
            return event.result;
        }
        lock.unlock();
        bool taken = output.Piece(event.size > 0 ? m_ring.get() + event.offset : nullptr,
                                  event.size, event.consumed);
        lock.lock();
        Drop(event);
        if (!taken) {
            m_reached = position + 1;
            WakeWorker(true);  // it may be waiting for room to go on with this entry
            return EZipPlain::kFailed;
        }
        WakeWorker(false);
    }
}
