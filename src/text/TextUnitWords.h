#pragma once

#include <cstdint>

// Four UTF-16 units read as one 64-bit word, tested at once where a scan passes over runs.
namespace TextUnitWords {

constexpr std::uint64_t kOnes = 0x0001000100010001ULL;

// Whether one of the four units is zero.
constexpr bool AnyZero(std::uint64_t word) { return ((word - kOnes) & ~word & 0x8000800080008000ULL) != 0; }

// Whether one of the four units is unit.
constexpr bool Any(std::uint64_t word, char16_t unit) { return AnyZero(word ^ (kOnes * unit)); }

}  // namespace TextUnitWords
