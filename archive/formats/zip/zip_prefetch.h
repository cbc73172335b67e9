// Decoding plain ZIP entries ahead of the extraction, on a second thread. The extracting thread
// keeps everything the host sees: it creates the files, writes the pieces this thread decoded
// and makes every progress call, in entry order, as if it had decoded them itself. Decoding
// ahead (reading, inflating, checksumming) and writing files then share two processors.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "archive/formats/zip/zip_plain.h"

class CVekInFileStream;

class CZipPrefetch {
  public:
    // Decoded bytes held ahead of the extraction, in one ring: no piece takes more than a
    // quarter of it (CZipPlainDecoder's pieces are at most 256 KiB).
    static constexpr size_t kRingSize = 2u << 20;
    // Pieces and outcomes waiting, at most.
    static constexpr size_t kMaxWaiting = 4096;

    // An entry to decode ahead, at its position in the run's selection.
    struct SJob {
        unsigned position = 0;
        SZipPlainEntry entry;
    };

    CZipPrefetch() = default;
    ~CZipPrefetch() { Stop(); }
    CZipPrefetch(const CZipPrefetch&) = delete;
    CZipPrefetch& operator=(const CZipPrefetch&) = delete;

    // Starts decoding the jobs (in growing positions) in order. The file must stay open until
    // Stop. false when no thread or memory could be had; nothing runs then.
    bool Start(CVekInFileStream* file, std::vector<SJob> jobs);
    bool Running() const { return m_thread.joinable(); }
    // Abandons whatever is left and waits for the thread.
    void Stop();

    // For the entry at position, which the extraction has reached (positions only grow): hands
    // its pieces to output as they come, then its outcome, as CZipPlainDecoder::Decode does.
    // kNotTaken when there is no job for it, its entry differs from the one decoded (an earlier
    // extraction of the same entry changed it), or the thread did not take it.
    EZipPlain Consume(unsigned position, const SZipPlainEntry& entry, IZipPlainOutput& output,
                      SZipLocalFacts* facts, uint32_t* crc, unsigned* error);

  private:
    // A piece of a job, or the job's end with its outcome.
    struct SEvent {
        unsigned position = 0;
        bool end = false;
        size_t offset = 0;  // in the ring
        unsigned size = 0;
        int64_t consumed = 0;
        EZipPlain result = EZipPlain::kNotTaken;
        uint32_t crc = 0;
        unsigned error = 0;
        SZipLocalFacts facts;
    };
    // A stretch of the ring in use, released in any order and reused from the oldest.
    struct SStretch {
        size_t offset = 0;
        size_t size = 0;
        bool released = false;
    };
    class CWorkerOutput;
    class CFileInput;

    void Run();
    // The rest under m_lock.
    bool FindRoom(size_t size, size_t* offset) const;
    void Release(size_t offset);
    // The thread waits for room in the ring or among the waiting events; the extraction wakes
    // it when there is plenty again, or always (a job it may be busy with was given up).
    void WaitForRoom(std::unique_lock<std::mutex>& lock);
    void WakeWorker(bool always);
    void Drop(const SEvent& event) {
        if (!event.end && event.size > 0) {
            Release(event.offset);
        }
    }
    bool Wanted(unsigned position) const { return !m_stop && position >= m_reached; }
    const SJob* JobAt(unsigned position) const;

    CVekInFileStream* m_file = nullptr;
    uint64_t m_fileSize = 0;
    std::vector<SJob> m_jobs;
    std::unique_ptr<uint8_t[]> m_ring;
    std::deque<SStretch> m_used;  // in the order taken
    size_t m_head = 0;            // where the next stretch begins
    size_t m_held = 0;            // bytes in stretches not released
    std::deque<SEvent> m_events;
    std::mutex m_lock;
    std::condition_variable m_workerWakes;
    std::condition_variable m_extractionWakes;
    bool m_workerWaits = false;
    bool m_extractionWaits = false;
    unsigned m_reached = 0;  // jobs before this position are not wanted any more
    bool m_stop = false;
    std::thread m_thread;
};
