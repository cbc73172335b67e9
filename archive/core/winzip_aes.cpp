/*
 * Decrypts WinZip AES entries and EGG's LEA variant in counter mode and checks their HMAC. Init
 * derives the cipher key, HMAC key and verifier with PBKDF2 and keys the chosen cipher. Decrypt
 * feeds each stored buffer to the HMAC and XORs it with keystream that Refill makes in batches
 * from the counter. Finish gives the truncated HMAC. Primitive failures along the way only set
 * m_failed, which Finish alone reports, so the data counts as intact only once Finish returns 1.
 */
#include "archive/core/winzip_aes.h"

#include <cstring>

using vek::platform::kAesBlockSize;
using vek::platform::kSha1DigestSize;

// The keystream buffer and batching are sized in AES blocks and serve LEA unchanged.
static_assert(CVekLea::kBlockSize == kAesBlockSize, "both ciphers fill the same keystream");

CVekWinZipAes::CVekWinZipAes() {
    // The members have no initializers; Wipe gives each of them its starting value.
    Wipe();
}

int CVekWinZipAes::KeyLength(int strength) {
    // Strength 1, 2, 3 gives 16, 24, 32 key bytes.
    return strength >= 1 && strength <= 3 ? 8 + 8 * strength : 0;
}

int CVekWinZipAes::SaltLength(int strength) {
    // Strength 1, 2, 3 gives 8, 12, 16 salt bytes.
    return strength >= 1 && strength <= 3 ? 4 + 4 * strength : 0;
}

int CVekWinZipAes::Init(int strength, const char* password, int passwordLength, const uint8_t* salt,
                        uint8_t verifier[VEK_AES_VERIFIER_SIZE], EVekCounterCipher cipher) {
    Wipe();
    const int keyLength = KeyLength(strength);
    if (keyLength == 0 || password == nullptr || salt == nullptr || passwordLength < 0 ||
        passwordLength > VEK_AES_MAX_PASSWORD) {
        return 0;
    }
    // Cipher key, HMAC key, verifier, in that order.
    uint8_t derived[2 * 32 + VEK_AES_VERIFIER_SIZE];
    // Strength 3 needs 2*32+2 = 66 bytes, the whole array; strength 1 needs 34.
    const size_t derivedLength = 2 * static_cast<size_t>(keyLength) + VEK_AES_VERIFIER_SIZE;
    const size_t cipherKeyLength = static_cast<size_t>(keyLength);
    // The && chain stops at the first failure, so no cipher is keyed when PBKDF2 fails.
    bool ok = vek::platform::Pbkdf2HmacSha1(reinterpret_cast<const uint8_t*>(password),
                                            static_cast<size_t>(passwordLength), salt,
                                            static_cast<size_t>(SaltLength(strength)),
                                            VEK_AES_ITERATIONS, derived, derivedLength) &&
              (cipher == EVekCounterCipher::kLea ? m_lea.SetKey(derived, cipherKeyLength)
                                                 : m_aes.SetKey(derived, cipherKeyLength)) &&
              m_hmac.Init(derived + keyLength, static_cast<size_t>(keyLength));
    if (ok) {
        // The verifier is written only on success; m_strength stays 0 otherwise, which Finish
        // checks.
        std::memcpy(verifier, derived + 2 * keyLength, VEK_AES_VERIFIER_SIZE);
        m_strength = strength;
        m_cipher = cipher;
    }
    // The derived keys are zeroed on both paths before returning.
    vek::platform::SecureZero(derived, sizeof(derived));
    if (!ok) {
        Wipe();
        return 0;
    }
    return 1;
}

void CVekWinZipAes::Refill(size_t blocks) {
    for (size_t i = 0; i < blocks; ++i) {
        if (m_cipher == EVekCounterCipher::kLea) {
            // The counter block is used as it stands, then counted up: big-endian over all
            // sixteen bytes, from zero.
            std::memcpy(m_keystream + i * kAesBlockSize, m_counter, kAesBlockSize);
            // The carry runs from the last byte: ...00 FF becomes ...01 00. The zeroed counter
            // makes LEA's first block use counter 0.
            for (int b = static_cast<int>(kAesBlockSize) - 1; b >= 0 && ++m_counter[b] == 0; --b) {
            }
            continue;
        }
        // Bytes 0 to 7 are one little-endian 64-bit counter; bytes 8 to 15 stay zero.
        for (int b = 0; b < 8 && ++m_counter[b] == 0; ++b) {
        }
        // The AES counter is incremented before the copy, so after Wipe the first block uses 01 00
        // … 00, counter one.
        std::memcpy(m_keystream + i * kAesBlockSize, m_counter, kAesBlockSize);
    }
    if (m_cipher == EVekCounterCipher::kLea) {
        if (!m_lea.HasKey()) {
            m_failed = true;
        }
        m_lea.EncryptBlocks(m_keystream, blocks);
    } else if (!m_aes.EncryptBlocks(m_keystream, blocks)) {
        m_failed = true;
    }
    m_position = 0;
    m_available = blocks * kAesBlockSize;
}

void CVekWinZipAes::Decrypt(char* data, int length) {
    if (data == nullptr || length <= 0) {
        return;
    }
    // Encrypt-then-MAC: the code covers the stored bytes, so they go in before decryption.
    if (!m_hmac.Update(data, static_cast<size_t>(length))) {
        m_failed = true;
    }
    uint8_t* p = reinterpret_cast<uint8_t*>(data);
    size_t left = static_cast<size_t>(length);
    while (left > 0) {
        if (m_position == m_available) {
            // Only as many blocks as this buffer still needs: a decoder feeding single bytes
            // does not pay for a whole batch per byte, and none is made past the entry's end.
            size_t needed = (left + kAesBlockSize - 1) / kAesBlockSize;
            // Leftover keystream carries over to the next call. For 20 bytes left, 2 blocks (32
            // bytes) are made and 12 stay for that call. For 10000 bytes, 625 blocks are capped at
            // 256.
            Refill(needed < kBatchBlocks ? needed : kBatchBlocks);
        }
        size_t now = m_available - m_position;
        if (now > left) {
            now = left;
        }
        const uint8_t* key = m_keystream + m_position;
        for (size_t i = 0; i < now; ++i) {
            p[i] ^= key[i];
        }
        p += now;
        left -= now;
        m_position += now;
    }
}

int CVekWinZipAes::Finish(uint8_t code[VEK_AES_CODE_SIZE]) {
    uint8_t digest[kSha1DigestSize] = {};
    // The code is copied out even when ok is false, so a failed run still fills code.
    bool ok = m_hmac.Final(digest) && !m_failed && m_strength != 0;
    std::memcpy(code, digest, VEK_AES_CODE_SIZE);
    vek::platform::SecureZero(digest, sizeof(digest));
    return ok ? 1 : 0;
}

void CVekWinZipAes::Wipe() {
    m_aes.Clear();
    m_lea.Clear();
    // After a wipe the counter layout is AES's until Init chooses otherwise.
    m_cipher = EVekCounterCipher::kAes;
    m_hmac.Clear();
    vek::platform::SecureZero(m_counter, sizeof(m_counter));
    vek::platform::SecureZero(m_keystream, sizeof(m_keystream));
    m_position = 0;
    m_available = 0;
    m_strength = 0;
    m_failed = false;
}
