// The Deflate64 decoder on streams 7zz wrote into ZIP archives at build time, on two streams of
// our own (the longest match at the longest distance, the empty stream) and on damaged streams
// made here bit by bit, driven through the extraction loop as the ZIP reader drives it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/core/crc32.h"
#include "archive/core/errors.h"
#include "archive/core/in_file_stream.h"
#include "archive/core/out_file_stream.h"
#include "support/scratch.h"
#include "support/test_extractor.h"

namespace test {
namespace {

// One entry whose stored data is a whole file, decoded as method 9.
struct Deflate64Extractor : SingleEntryExtractor {
    Deflate64Extractor(uint64_t size, uint32_t crc, uint32_t encryption = 0, uint8_t checkByte = 0)
        : SingleEntryExtractor([=](SVekEntry& entry) {
              entry.method = 9;
              entry.size = size;
              entry.crc = crc;
              entry.encryption = encryption;
              entry.checkByte = checkByte;
          }) {}
    int Inflate(SVekEntry* entry, IVekInStream* input, IVekOutStream* out) {
        return InflateDeflate64(entry, input, out);
    }
};

uint32_t CrcOf(const std::string& data) {
    return VekCrc32(0, data.data(), static_cast<int>(data.size()));
}

std::string Plain(const wchar_t* name) {
    return ReadFileBytes(FixtureNative(std::wstring(L"deflate64\\") + name + L".plain"));
}

std::wstring Stored(const wchar_t* name) {
    return Fixture(std::wstring(L"deflate64\\") + name + L".d64");
}

struct Outcome {
    int result = 0;
    std::vector<int> completions;
    std::vector<int> progress;  // decoded totals, one per report
    std::string written;
};

struct Options {
    uint64_t size = VEK_UNKNOWN_SIZE;  // a size of 0 would make the loop skip the decoder
    uint32_t crc = 0;
    uint32_t encryption = 0;
    uint8_t checkByte = 0;
    const char* password = nullptr;
    int cancelAtProgress = 0;  // 0: never
};

Outcome Decode(const std::wstring& input, const Options& options) {
    Deflate64Extractor extractor(options.size, options.crc, options.encryption, options.checkByte);
    extractor.SetPassword(options.password);
    EXPECT_EQ(extractor.OpenFile(input.c_str()), 1);
    RecordingSink* recording = new RecordingSink();
    CVekRef<IVekProgress> sink(recording);
    if (options.cancelAtProgress > 0) {
        recording->cancelInProgressOf = L"out.bin";
        recording->cancelAtProgressCall = options.cancelAtProgress;
    }
    extractor.SetProgressSink(sink.Get());
    ScratchFolder target;
    Outcome outcome;
    outcome.result = extractor.ExtractAllItemsTo(target.Wide().c_str());
    outcome.completions = recording->Completions();
    for (const SinkCall& call : recording->calls) {
        if (call.kind == "progress") {
            outcome.progress.push_back(call.code);
        }
    }
    outcome.written = extractor.decoded;
    // Only an entry that succeeded is put in place, exactly as decoded.
    EXPECT_EQ(fs::exists(target.Native(L"out.bin")), outcome.result == 1);
    if (outcome.result == 1) {
        EXPECT_TRUE(ReadFileBytes(target.Native(L"out.bin")) == outcome.written);
    }
    extractor.SetProgressSink(nullptr);
    return outcome;
}

// Deflate's bit order: fields least significant bit first, Huffman codes most significant
// bit first.
class BitWriter {
  public:
    BitWriter& Put(uint32_t value, unsigned count) {
        for (unsigned i = 0; i < count; ++i) {
            PutBit((value >> i) & 1);
        }
        return *this;
    }
    BitWriter& Code(uint32_t code, unsigned length) {
        for (unsigned i = length; i-- > 0;) {
            PutBit((code >> i) & 1);
        }
        return *this;
    }
    BitWriter& Align() {
        while (m_count != 0) {
            PutBit(0);
        }
        return *this;
    }
    BitWriter& Raw(const std::string& bytes) {
        Align();
        m_out += bytes;
        return *this;
    }
    std::string Bytes() {
        Align();
        return m_out;
    }

  private:
    void PutBit(unsigned bit) {
        m_byte |= bit << m_count;
        if (++m_count == 8) {
            m_out += static_cast<char>(m_byte);
            m_byte = 0;
            m_count = 0;
        }
    }
    std::string m_out;
    unsigned m_byte = 0;
    unsigned m_count = 0;
};

TEST(Deflate64, DecodesStreamsExactly) {
    // near and far repeat 48 and 60 KiB blocks (distance codes 30 and 31), run is 200 KiB of
    // one byte, mixed spans many stored and dynamic blocks. 7zz writes no match longer than 257
    // and no fixed block: longest (one match of 65538 bytes at distance 65536, length code 285
    // with all 16 extra bits set) and empty are ours.
    for (const wchar_t* name : {L"near", L"far", L"run", L"mixed", L"longest", L"empty"}) {
        SCOPED_TRACE(testing::Message() << name);
        const std::string plain = Plain(name);
        Options options;
        options.crc = CrcOf(plain);
        Outcome out = Decode(Stored(name), options);
        EXPECT_EQ(out.result, 1);
        EXPECT_EQ(out.completions, std::vector<int>{0});
        EXPECT_EQ(out.written.size(), plain.size());
        EXPECT_TRUE(out.written == plain);
    }
}

TEST(Deflate64, ReportsProgressOncePerBlock) {
    const std::string plain = Plain(L"mixed");
    Options options;
    options.crc = CrcOf(plain);
    Outcome out = Decode(Stored(L"mixed"), options);
    ASSERT_EQ(out.result, 1);
    // Totals grow by whole windows until the last report, which has everything.
    ASSERT_GT(out.progress.size(), 2u);
    for (size_t i = 0; i + 1 < out.progress.size(); ++i) {
        EXPECT_EQ(out.progress[i] % 65536, 0) << i;
        EXPECT_LE(out.progress[i], out.progress[i + 1]) << i;
    }
    EXPECT_EQ(out.progress.back(), static_cast<int>(plain.size()));
}

TEST(Deflate64, CancelAfterTheFirstBlockKeepsItsWindows) {
    const std::string plain = Plain(L"mixed");
    Options options;
    options.crc = CrcOf(plain);
    options.cancelAtProgress = 1;
    Outcome out = Decode(Stored(L"mixed"), options);
    EXPECT_EQ(out.result, 0);
    EXPECT_EQ(out.completions, std::vector<int>{VEKERR_USER_STOP});
    ASSERT_EQ(out.progress.size(), 1u);
    EXPECT_EQ(out.written.size(), static_cast<size_t>(out.progress[0]));
    EXPECT_LT(out.written.size(), plain.size());
    EXPECT_TRUE(out.written == plain.substr(0, out.written.size()));
}

TEST(Deflate64, CrcIsComparedUnlessZero) {
    const std::string plain = Plain(L"far");
    Options options;
    options.crc = CrcOf(plain) ^ 1;
    Outcome wrong = Decode(Stored(L"far"), options);
    EXPECT_EQ(wrong.result, 0);
    EXPECT_EQ(wrong.completions, std::vector<int>{VEKERR_CRC});
    EXPECT_TRUE(wrong.written == plain);  // decoded in full before the check

    options.crc = 0;
    Outcome unchecked = Decode(Stored(L"far"), options);
    EXPECT_EQ(unchecked.result, 1);
    EXPECT_EQ(unchecked.completions, std::vector<int>{0});
}

TEST(Deflate64, StreamCutShortFailsAndKeepsEarlierWindows) {
    const std::string plain = Plain(L"mixed");
    const std::string stored = ReadFileBytes(FixtureNative(L"deflate64\\mixed.d64"));
    ScratchFolder work;
    WriteFileBytes(work.Native(L"cut.d64"), stored.substr(0, stored.size() / 2));
    Options options;
    options.crc = CrcOf(plain);
    Outcome out = Decode(work.Wide(L"cut.d64"), options);
    EXPECT_EQ(out.result, 0);
    EXPECT_EQ(out.completions, std::vector<int>{VEKERR_INFLATE});
    EXPECT_GT(out.written.size(), 0u);
    EXPECT_EQ(out.written.size() % 65536, 0u);
    EXPECT_TRUE(out.written == plain.substr(0, out.written.size()));
}

// The entry claims more stored bytes than the file holds, but its stream ends before the file
// does: the input is read ahead in chunks, and the chunk that meets the end of the file still
// serves what it brought.
TEST(Deflate64, AStreamEndingBeforeTheFileDespiteItsSizeDecodes) {
    const std::string plain = Plain(L"mixed");
    Deflate64Extractor extractor(plain.size(), CrcOf(plain));
    CVekRef<IVekInStream> input(new CVekInFileStream());
    ASSERT_EQ(input->Open(Stored(L"mixed").c_str()), 1);
    SVekEntry entry;
    entry.packedSize = input->GetSize() + 100000;
    entry.size = plain.size();
    entry.crc = CrcOf(plain);
    ScratchFolder target;
    CVekRef<IVekOutStream> file(new CVekOutFileStream());
    ASSERT_EQ(file->Open(target.Wide(L"out.bin").c_str()), 1);
    EXPECT_EQ(extractor.Inflate(&entry, input.Get(), file.Get()), 1);
    EXPECT_EQ(extractor.GetLastErrorCode(), 0u);
    file->Close();
    EXPECT_TRUE(ReadFileBytes(target.Native(L"out.bin")) == plain);
}

TEST(Deflate64, DamagedStreamsFailWith22) {
    // Code length codes with one bit each for the symbols named, in the header's order
    // 16, 17, 18, 0.
    auto dynamicHeader = [](BitWriter& w, unsigned len16, unsigned len17, unsigned len18,
                            unsigned len0) {
        w.Put(1, 1).Put(2, 2).Put(0, 5).Put(0, 5).Put(0, 4);
        w.Put(len16, 3).Put(len17, 3).Put(len18, 3).Put(len0, 3);
    };
    struct Case {
        const char* what;
        std::string stream;
    };
    std::vector<Case> cases;
    cases.push_back({"reserved block type", BitWriter().Put(1, 1).Put(3, 2).Bytes()});
    cases.push_back(
        {"reserved type after a good block",
         BitWriter().Put(0, 3).Align().Put(0, 16).Put(0xFFFF, 16).Put(1, 1).Put(3, 2).Bytes()});
    cases.push_back({"stored length check",
                     BitWriter().Put(1, 3).Align().Put(5, 16).Put(5, 16).Raw("abcde").Bytes()});
    cases.push_back({"stored block cut short", BitWriter()
                                                   .Put(1, 3)
                                                   .Align()
                                                   .Put(100, 16)
                                                   .Put(100 ^ 0xFFFF, 16)
                                                   .Raw("only ten b")
                                                   .Bytes()});
    cases.push_back({"fixed block, literal/length 286",
                     BitWriter().Put(1, 1).Put(1, 2).Code(0xC6, 8).Code(0, 7).Bytes()});
    // One literal, then the input ends two bits short of the end code: the zero bits a
    // careless reader would invent there spell exactly that code.
    cases.push_back({"fixed block without its end",
                     BitWriter().Put(1, 1).Put(1, 2).Code(0x30 + 'A', 8).Bytes()});
    {
        BitWriter w;
        dynamicHeader(w, 1, 1, 1, 1);
        cases.push_back({"over-subscribed code length code", w.Bytes()});
    }
    {
        BitWriter w;
        dynamicHeader(w, 0, 0, 1, 0);
        cases.push_back({"incomplete code length code", w.Code(1, 1).Put(127, 7).Bytes()});
    }
    {
        // Symbols 0 (code 0) and 18 (code 1): every length zero, so no end-of-block code.
        BitWriter w;
        dynamicHeader(w, 0, 0, 1, 1);
        w.Code(1, 1).Put(127, 7).Code(1, 1).Put(109, 7);
        cases.push_back({"no end-of-block code", w.Bytes()});
    }
    {
        // Symbols 0 (code 0) and 16 (code 1): a repeat with nothing before it.
        BitWriter w;
        dynamicHeader(w, 1, 0, 0, 1);
        cases.push_back({"repeat of nothing", w.Code(1, 1).Put(0, 2).Bytes()});
    }

    ScratchFolder work;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes(work.Native(L"bad.d64"), c.stream);
        Outcome out = Decode(work.Wide(L"bad.d64"), Options());
        EXPECT_EQ(out.result, 0);
        EXPECT_EQ(out.completions, std::vector<int>{VEKERR_INFLATE});
    }
}

// Takes the first window, then refuses.
class RefusingOutput : public CVekUnknownImp<IVekOutStream> {
  public:
    int Open(const wchar_t*) override { return 1; }
    int OpenA(const char*) override { return 1; }
    int Write(const void* data, unsigned count, unsigned* written) override {
        *written = 0;
        if (!taken.empty()) {
            return 0;
        }
        taken.assign(static_cast<const char*>(data), count);
        *written = count;
        return 1;
    }
    int Close() override { return 1; }
    int AcceptSize(int64_t) override { return 1; }
    int SetModifyTime(int64_t) override { return 1; }
    int SetAttributes(uint32_t) override { return 1; }
    uint64_t GetWrittenSize() override { return taken.size(); }

    std::string taken;
};

TEST(Deflate64, RefusedWriteFailsWith48) {
    const std::string plain = Plain(L"near");
    CVekRef<IVekInStream> input(new CVekInFileStream());
    ASSERT_EQ(input->Open(Stored(L"near").c_str()), 1);
    CVekRef<IVekOutStream> output(new RefusingOutput());
    SVekEntry entry;
    entry.packedSize = input->GetSize();
    entry.size = plain.size();
    entry.crc = CrcOf(plain);
    Deflate64Extractor extractor(entry.size, entry.crc);
    EXPECT_EQ(extractor.Inflate(&entry, input.Get(), output.Get()), 0);
    EXPECT_EQ(extractor.GetLastErrorCode(), VEKERR_WRITE);
    EXPECT_TRUE(static_cast<RefusingOutput*>(output.Get())->taken == plain.substr(0, 65536));
}

TEST(Deflate64, TraditionalEncryption) {
    const std::string plain = Plain(L"secret");
    const std::string check = ReadFileBytes(FixtureNative(L"deflate64\\secret.check"));
    ASSERT_EQ(check.size(), 1u);
    Options options;
    options.crc = CrcOf(plain);
    options.encryption = 1;
    options.checkByte = static_cast<uint8_t>(check[0]);

    Outcome none = Decode(Stored(L"secret"), options);
    EXPECT_EQ(none.completions, std::vector<int>{VEKERR_NO_PASSWORD});
    EXPECT_EQ(none.written, "");

    options.password = "secret";
    Outcome right = Decode(Stored(L"secret"), options);
    if (right.completions == std::vector<int>{VEKERR_UNSUPPORTED_METHOD}) {
        GTEST_SKIP() << "this build's decryption object has no traditional cipher yet";
    }
    EXPECT_EQ(right.result, 1);
    EXPECT_EQ(right.completions, std::vector<int>{0});
    EXPECT_TRUE(right.written == plain);

    // 7zz's header is random, and one wrong password in 256 passes its check byte: such a
    // password must then fail on the data. At least one of ten fails the check, before output.
    int refusedAtOnce = 0;
    for (char digit = '0'; digit <= '9'; ++digit) {
        const std::string password = std::string("wrong") + digit;
        options.password = password.c_str();
        Outcome wrong = Decode(Stored(L"secret"), options);
        EXPECT_EQ(wrong.result, 0) << password;
        ASSERT_EQ(wrong.completions.size(), 1u);
        if (wrong.completions[0] == VEKERR_WRONG_PASSWORD) {
            EXPECT_EQ(wrong.written, "") << password;
            ++refusedAtOnce;
        } else {
            EXPECT_TRUE(wrong.completions[0] == VEKERR_INFLATE ||
                        wrong.completions[0] == VEKERR_CRC)
                << password << " " << wrong.completions[0];
        }
    }
    EXPECT_GT(refusedAtOnce, 0);
}

}  // namespace
}  // namespace test
