/*
 * Produces random numbers and strings from two separate sources. VRandomGenerator is a subtractive
 * lagged generator whose table and counters Init fills; Uniform advances them, and Next32 joins
 * two of its results. GetRandomPassword bypasses it and draws from the system's generator.
 */
#include "vrandomgenerator.h"

#include <QElapsedTimer>
#include <QRandomGenerator>

#include <chrono>
#include <ctime>

namespace {

constexpr int kFirstChar = 33;
constexpr int kCharCount = 93;

} // namespace

VRandomGenerator::VRandomGenerator()
{
    SeedFromClocks();
}

VRandomGenerator::VRandomGenerator(int length)
    : m_length(length)
{
    SeedFromClocks();
}

void VRandomGenerator::SeedFromClocks()
{
    auto t = static_cast<uint32_t>(std::clock());
    QElapsedTimer ticks;
    ticks.start();
    auto k = static_cast<uint32_t>(ticks.msecsSinceReference());
    const auto counter = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    t ^= static_cast<uint32_t>(counter);
    k ^= static_cast<uint32_t>(counter >> 32);
    t ^= k >> 16;
    k ^= t >> 16;
    // The remainders keep both seeds in Init's ranges, 0 to 31327 and 0 to 30080.
    Init(static_cast<int>(t % 31328u), static_cast<int>(k % 30081u));
}

void VRandomGenerator::Init(int ij, int kl)
{
    // Seeds 1802 and 9373 give i = 12, j = 34, k = 56 and l = 78.
    int i = (ij / 177) % 177 + 2;
    int j = ij % 177 + 2;
    int k = (kl / 169) % 178 + 1;
    int l = kl % 169;
    for (int ii = 1; ii <= 97; ++ii) {
        float s = 0.0f;
        float t = 0.5f;
        // Each pass decides one binary digit, from 1/2 downwards, so an entry has 24 bits, as many
        // as a float holds exactly.
        for (int jj = 0; jj < 24; ++jj) {
            const int m = (((i * j) % 179) * k) % 179;
            i = j;
            j = k;
            k = m;
            l = (53 * l + 1) % 169;
            if ((l * m) % 64 >= 32)
                s += t;
            t *= 0.5f;
        }
        m_u[ii] = s;
    }
    m_c = 362436.0f / 16777216.0f;
    m_cd = 7654321.0f / 16777216.0f;
    m_cm = 16777213.0f / 16777216.0f;
    m_i97 = 97;
    m_j97 = 33;
}

float VRandomGenerator::Uniform()
{
    // A negative difference wraps by 1, which keeps the table in [0, 1).
    float u = m_u[m_i97] - m_u[m_j97];
    if (u < 0.0f)
        u += 1.0f;
    m_u[m_i97] = u;
    // Both indexes run down from 97 to 1 and wrap together, keeping their distance; entry 0 is
    // never used.
    if (--m_i97 == 0)
        m_i97 = 97;
    if (--m_j97 == 0)
        m_j97 = 97;
    m_c -= m_cd;
    if (m_c < 0.0f)
        m_c += m_cm;
    u -= m_c;
    if (u < 0.0f)
        u += 1.0f;
    return u;
}

uint32_t VRandomGenerator::Next32()
{
    const float a = Uniform();
    const float b = Uniform();
    // Each half takes 16 bits: 0.5 and 0.25 give 0x80004000. The separate draws above fix which is
    // the high half.
    return (static_cast<uint32_t>(a * 65536.0f) << 16) | (static_cast<uint32_t>(b * 65536.0f) & 0xFFFFu);
}

QString GetRandomString(VRandomGenerator &generator, int length)
{
    QString text;
    text.reserve(length);
    for (int i = 0; i < length; ++i)
        text.append(QChar(static_cast<char16_t>(generator.Next32() % kCharCount + kFirstChar)));
    return text;
}

QString GetRandomPassword(int length)
{
    // Values from the top partial block would favour the first characters;
    // they are drawn again.
    constexpr uint32_t kLimit = UINT32_MAX - UINT32_MAX % kCharCount;
    QRandomGenerator *system = QRandomGenerator::system();
    QString text;
    text.reserve(length);
    for (int i = 0; i < length; ++i) {
        uint32_t value = 0;
        // The limit is 4294967292, a multiple of 93, so only the four highest values are drawn
        // again.
        do
            value = system->generate();
        while (value >= kLimit);
        text.append(QChar(static_cast<char16_t>(value % kCharCount + kFirstChar)));
    }
    return text;
}
