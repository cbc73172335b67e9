// LEA, the Korean standard 128-bit block cipher (KS X 3246, also in ISO/IEC 29192-2): 24, 28 or
// 32 rounds of 32-bit additions, rotations and exclusive-ors for 128-, 192- and 256-bit keys.
// EGG archives encrypt entries with it and no system library offers it, so it lives here beside
// the counter mode that uses it, written from the standard's description and held to its
// published vectors.
#pragma once

#include <cstddef>
#include <cstdint>

class CVekLea {
  public:
    static constexpr size_t kBlockSize = 16;

    CVekLea() = default;
    ~CVekLea() { Clear(); }
    CVekLea(const CVekLea&) = delete;
    CVekLea& operator=(const CVekLea&) = delete;

    // A 16, 24 or 32-byte key; any other length is false and leaves no key.
    bool SetKey(const uint8_t* key, size_t keyLength);
    bool HasKey() const { return m_rounds != 0; }
    // One block each; in and out may be the same. Without a key they do nothing.
    void EncryptBlock(const uint8_t* in, uint8_t* out) const;
    void DecryptBlock(const uint8_t* in, uint8_t* out) const;
    // blockCount blocks in place, each on its own (ECB), as the counter mode wants them.
    void EncryptBlocks(uint8_t* blocks, size_t blockCount) const;
    // Wipes the round keys.
    void Clear();

  private:
    static constexpr int kMaxRounds = 32;

    uint32_t m_roundKeys[kMaxRounds][6] = {};
    int m_rounds = 0;
};
