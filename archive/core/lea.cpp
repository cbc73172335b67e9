#include "archive/core/lea.h"

#include "archive/core/byte_order.h"
#include "archive/platform/crypto_primitives.h"

namespace {

// The key schedule's constants, as the standard fixes them.
constexpr uint32_t kDelta[8] = {0xc3efe9db, 0x44626b02, 0x79e27c8a, 0x78df30ec,
                                0x715ea49e, 0xc785da0a, 0xe04ef22a, 0xe5c40957};

// How far each of the six key words of a round is turned after the constant is added.
constexpr int kKeyTurns[6] = {1, 3, 6, 11, 13, 17};

constexpr uint32_t Rol(uint32_t value, unsigned count) {
    count &= 31;
    return count == 0 ? value : (value << count) | (value >> (32 - count));
}

constexpr uint32_t Ror(uint32_t value, unsigned count) {
    return Rol(value, 32 - (count & 31));
}

void WriteLe32(uint32_t value, uint8_t* p) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    p[2] = static_cast<uint8_t>(value >> 16);
    p[3] = static_cast<uint8_t>(value >> 24);
}

}  // namespace

bool CVekLea::SetKey(const uint8_t* key, size_t keyLength) {
    Clear();
    if (key == nullptr || (keyLength != 16 && keyLength != 24 && keyLength != 32)) {
        return false;
    }
    const unsigned words = static_cast<unsigned>(keyLength / 4);
    uint32_t t[8] = {};
    for (unsigned i = 0; i < words; ++i) {
        t[i] = ReadLe32(key + 4 * i);
    }
    // 128-bit keys: 24 rounds over four words, the round key repeating the second word.
    // 192-bit keys: 28 rounds over six words. 256-bit keys: 32 rounds over eight words, six of
    // them taken per round in a rotating window.
    const int rounds = words == 4 ? 24 : words == 6 ? 28 : 32;
    for (int i = 0; i < rounds; ++i) {
        const uint32_t delta = kDelta[static_cast<unsigned>(i) % words];
        uint32_t* rk = m_roundKeys[i];
        if (words == 4) {
            for (unsigned j = 0; j < 4; ++j) {
                t[j] = Rol(t[j] + Rol(delta, static_cast<unsigned>(i) + j), kKeyTurns[j]);
            }
            rk[0] = t[0];
            rk[1] = t[1];
            rk[2] = t[2];
            rk[3] = t[1];
            rk[4] = t[3];
            rk[5] = t[1];
        } else {
            for (unsigned j = 0; j < 6; ++j) {
                const unsigned k = words == 6 ? j : (6 * static_cast<unsigned>(i) + j) % 8;
                t[k] = Rol(t[k] + Rol(delta, static_cast<unsigned>(i) + j), kKeyTurns[j]);
                rk[j] = t[k];
            }
        }
    }
    vek::platform::SecureZero(t, sizeof(t));
    m_rounds = rounds;
    return true;
}

void CVekLea::EncryptBlock(const uint8_t* in, uint8_t* out) const {
    if (m_rounds == 0) {
        return;
    }
    uint32_t x0 = ReadLe32(in), x1 = ReadLe32(in + 4), x2 = ReadLe32(in + 8),
             x3 = ReadLe32(in + 12);
    for (int i = 0; i < m_rounds; ++i) {
        const uint32_t* rk = m_roundKeys[i];
        const uint32_t n0 = Rol((x0 ^ rk[0]) + (x1 ^ rk[1]), 9);
        const uint32_t n1 = Ror((x1 ^ rk[2]) + (x2 ^ rk[3]), 5);
        const uint32_t n2 = Ror((x2 ^ rk[4]) + (x3 ^ rk[5]), 3);
        x3 = x0;
        x0 = n0;
        x1 = n1;
        x2 = n2;
    }
    WriteLe32(x0, out);
    WriteLe32(x1, out + 4);
    WriteLe32(x2, out + 8);
    WriteLe32(x3, out + 12);
}

void CVekLea::DecryptBlock(const uint8_t* in, uint8_t* out) const {
    if (m_rounds == 0) {
        return;
    }
    uint32_t x0 = ReadLe32(in), x1 = ReadLe32(in + 4), x2 = ReadLe32(in + 8),
             x3 = ReadLe32(in + 12);
    // Each round undone in turn: the fourth word gives back the first, and each later word
    // follows from the one before it.
    for (int i = m_rounds - 1; i >= 0; --i) {
        const uint32_t* rk = m_roundKeys[i];
        const uint32_t p0 = x3;
        const uint32_t p1 = (Ror(x0, 9) - (p0 ^ rk[0])) ^ rk[1];
        const uint32_t p2 = (Rol(x1, 5) - (p1 ^ rk[2])) ^ rk[3];
        const uint32_t p3 = (Rol(x2, 3) - (p2 ^ rk[4])) ^ rk[5];
        x0 = p0;
        x1 = p1;
        x2 = p2;
        x3 = p3;
    }
    WriteLe32(x0, out);
    WriteLe32(x1, out + 4);
    WriteLe32(x2, out + 8);
    WriteLe32(x3, out + 12);
}

void CVekLea::EncryptBlocks(uint8_t* blocks, size_t blockCount) const {
    for (size_t i = 0; i < blockCount; ++i) {
        EncryptBlock(blocks + i * kBlockSize, blocks + i * kBlockSize);
    }
}

void CVekLea::Clear() {
    vek::platform::SecureZero(m_roundKeys, sizeof(m_roundKeys));
    m_rounds = 0;
}
