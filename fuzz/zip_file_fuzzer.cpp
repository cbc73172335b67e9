// The ZIP reader on any bytes read from a file, where it decodes entries ahead on a second
// thread: extracted once with one thread and once with two, the host must see the same calls and
// get the same files. Any difference is a finding.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "archive/core/decode_threads.h"
#include "archive/core/entry.h"
#include "archive/core/extractor_factory.h"
#include "archive/core/format_detection.h"
#include "archive/core/in_file_stream.h"
#include "archive/core/progress.h"

namespace {

namespace fs = std::filesystem;

// Enough for every seed; a bomb the fuzzer makes stops here instead of filling the disk.
constexpr int64_t kWriteCap = 64 << 20;

// Records every call; cancels once kWriteCap decoded bytes were reported, at the same call in
// both runs.
class CRecordingSink : public CVekUnknownImp<IVekProgress> {
  public:
    // Resets the per-entry count so that a new entry starts from zero; once the cap has been
    // passed, the check cancels the next entry as it starts.
    int32_t OnStartEntry(const SVekEntry* entry, int*, int* cancel) override {
        Note("start " + Narrow(entry != nullptr ? entry->name : nullptr));
        m_entryWritten = 0;
        Check(cancel);
        return 0;
    }
    // decodedDone is taken as the entry's running total, not as an increment: m_entryWritten is
    // replaced, and the cap compares finished entries plus this total. Example: 60 MiB finished
    // plus 5 MiB reported gives 65 MiB, above the 64 MiB kWriteCap, so cancel is set.
    int32_t OnProgress(int64_t compressedDone, int64_t decodedDone, int*, int* cancel) override {
        Note("progress " + std::to_string(compressedDone) + " " + std::to_string(decodedDone));
        m_entryWritten = decodedDone;
        Check(cancel);
        return 0;
    }
    // Moves the entry's last reported total into the finished sum; an entry that reported no
    // progress adds nothing.
    int32_t OnCompleteEntry(int errorCode) override {
        Note("complete " + std::to_string(errorCode));
        m_written += m_entryWritten;
        m_entryWritten = 0;
        return 0;
    }
    int32_t OnErrorA(int code, const char*, const char*) override {
        Note("errorA " + std::to_string(code));
        return 0;
    }
    int32_t OnError(int code, const wchar_t* name, const wchar_t*) override {
        Note("error " + std::to_string(code) + " " + Narrow(name));
        return 0;
    }
    int32_t OnVolumeChange(const wchar_t*) override { return 0; }

    // Every call in order, as text; both runs must produce the same list.
    std::vector<std::string> calls;

  private:
    // Writes each wide character as its decimal code followed by a dot, so names compare without
    // any conversion; null and empty both give an empty string. Example: L"ab" becomes "97.98.".
    static std::string Narrow(const wchar_t* text) {
        std::string out;
        for (; text != nullptr && *text != L'\0'; ++text) {
            out += std::to_string(static_cast<uint32_t>(*text)) + ".";
        }
        return out;
    }
    void Note(std::string call) { calls.push_back(std::move(call)); }
    // The comparison is strict: exactly kWriteCap bytes does not cancel.
    void Check(int* cancel) const {
        if (m_written + m_entryWritten > kWriteCap) {
            *cancel = 1;
        }
    }
    int64_t m_written = 0;
    int64_t m_entryWritten = 0;
};

// What one extraction produced: the extractor's result, the sink's calls, and the extracted tree
// keyed by relative path. result stays -1 when the file or the extractor could not be opened.
struct SRun {
    int result = -1;
    std::vector<std::string> calls;
    std::map<std::string, std::string> files;

    bool operator==(const SRun& other) const {
        return result == other.result && calls == other.calls && files == other.files;
    }
};

// Built once per process; the process id keeps parallel fuzzer processes apart, and /dev/shm is
// preferred when it exists.
const fs::path& Scratch() {
    static const fs::path folder = [] {
        fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        return base / ("marlox-fuzz-zipfile-" + std::to_string(getpid()));
    }();
    return folder;
}

// Sets the global decode thread count before anything is opened, so the whole run uses it. Both
// runs read the same file and write to the same out folder, which is emptied first and removed
// afterwards.
SRun Extract(const fs::path& archive, unsigned threads) {
    SRun run;
    VekSetDecodeThreads(threads);
    std::string path = archive.string();
    // Each byte of the narrow path becomes one wide character.
    std::wstring widePath(path.begin(), path.end());
    CVekRef<IVekInStream> stream(new CVekInFileStream());
    std::unique_ptr<IVekExtractor> extractor(CreateExtractor(VEK_FORMAT_ZIP));
    if (!stream->Open(widePath.c_str()) || !extractor) {
        return run;
    }
    // Both runs use the same fixed password, so encrypted entries are attempted the same way.
    extractor->SetPassword("secret");
    extractor->OpenStream(stream.Get());
    CVekRef<CRecordingSink> sink(new CRecordingSink());
    extractor->SetProgressSink(sink.Get());
    fs::path out = Scratch() / "out";
    std::error_code ignored;
    fs::remove_all(out, ignored);
    fs::create_directories(out);
    std::string folder = out.string();
    std::wstring wideFolder(folder.begin(), folder.end());
    run.result = extractor->ExtractAllItemsTo(wideFolder.c_str());
    extractor->SetProgressSink(nullptr);
    extractor->Close();
    run.calls = std::move(sink->calls);
    for (auto it = fs::recursive_directory_iterator(out, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        std::string name = it->path().lexically_relative(out).string();
        if (it->is_regular_file(ignored)) {
            std::ifstream in(it->path(), std::ios::binary);
            run.files[name] =
                std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        } else {
            // Anything that is not a regular file is stored under its name with a trailing slash
            // and no content, so an empty folder and an empty file differ.
            run.files[name + "/"] = std::string();
        }
    }
    fs::remove_all(out, ignored);
    return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The input is written to a file because the reader under test reads from a file stream; the
    // inner scope closes the stream so the bytes are on disk before either run.
    fs::create_directories(Scratch());
    fs::path archive = Scratch() / "fuzz.zip";
    {
        std::ofstream out(archive, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    SRun alone = Extract(archive, 1);
    SRun ahead = Extract(archive, 2);
    // Any difference in result, calls or files stops the process, so the fuzzer records the input.
    if (!(alone == ahead)) {
        __builtin_trap();
    }
    return 0;
}
