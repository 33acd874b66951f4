#pragma once

#include <QString>

#include <array>
#include <cstdint>

// The Marsaglia-Zaman universal generator (RANMAR) in single precision, as
// the program has always used it for random strings that need not be
// secret. Two generators initialised with the same seeds give the same
// sequence. Passwords never come from it: see GetRandomPassword.
class VRandomGenerator
{
public:
    // Seeds itself from the clocks.
    VRandomGenerator();
    explicit VRandomGenerator(int length);

    // ij below 31328, kl below 30081.
    void Init(int ij, int kl);
    // In [0, 1).
    float Uniform();
    uint32_t Next32();

    int Length() const { return m_length; }
    void SetLength(int length) { m_length = length; }

private:
    void SeedFromClocks();

    std::array<float, 98> m_u{}; // entries 1..97
    float m_c = 0;
    float m_cd = 0;
    float m_cm = 0;
    int m_i97 = 97;
    int m_j97 = 33;
    int m_length = 0;
};

// length characters, each Next32 mod 93 + 33 ("!" to "}"): a random string
// that is reproducible from the generator's seeds.
QString GetRandomString(VRandomGenerator &generator, int length);

// A password of length characters from "!" to "}", drawn from the system's
// cryptographic generator with every character equally likely.
QString GetRandomPassword(int length = 8);
