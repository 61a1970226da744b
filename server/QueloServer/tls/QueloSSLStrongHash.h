#pragma once

#include <cstdint>

// The constants of the pairing's memory-filling hash. The tablet computes the
// same hash, so a change here must ship with the tablet application.
namespace QueloStrongHash {

// K: bytes per block; a round's digest lands at the start of its block.
constexpr uint32_t kBlockBytes = 64;
// R: rounds per work unit.
constexpr uint32_t kRoundsPerUnit = 2048;
// B: buffer bytes per work unit; the blocks of all rounds tile the buffer.
constexpr uint32_t kBufferBytesPerUnit = kRoundsPerUnit * kBlockBytes;
// F: every F-th round (round 0 included) hashes the whole buffer.
constexpr uint32_t kFullHashInterval = 1024;
// W: the work factor of the screen-code check (a 2 MiB buffer).
constexpr uint32_t kPairingWorkFactor = 16;

constexpr uint32_t kDigestBytes = 20;

static_assert(kBufferBytesPerUnit == kRoundsPerUnit * kBlockBytes, "the blocks must tile the buffer");
static_assert(kBlockBytes >= kDigestBytes, "a round's digest must fit in its block");
static_assert(kRoundsPerUnit >= 1 && kFullHashInterval >= 1, "rounds and interval must be positive");
static_assert(kPairingWorkFactor >= 1, "a zero work factor gives no digest");
static_assert(uint64_t(kPairingWorkFactor) * kBufferBytesPerUnit <= UINT32_MAX,
              "the buffer size must fit in 32 bits");

} // namespace QueloStrongHash
