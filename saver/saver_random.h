#pragma once
// The saver's random positions come from the C library's classic linear congruential generator, kept
// here as a small class so that the sequence does not depend on the C library in use nor on anything
// else in the process calling rand().
#include <cstdint>

namespace vantrel::saver {

class SaverRandom {
public:
    static constexpr int kMax = 32767;

    void Seed(std::uint32_t seed) { state_ = seed; }
    // 0 .. kMax.
    int Next() {
        state_ = state_ * 214013u + 2531011u;
        return static_cast<int>((state_ >> 16) & 32767u);
    }

private:
    std::uint32_t state_ = 1;  // as the C library before any seeding
};

}  // namespace vantrel::saver
