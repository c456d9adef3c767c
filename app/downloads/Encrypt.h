// The shift codec of the .kry files: every byte of a text file plus a fixed key, then
// CR LF. A file-format constant, not a protection.
#pragma once
#include <QString>
#include <cstdint>

namespace lq {

// The shift key of every .kry file: CSV bytes (all below 128) stay at or under 255.
constexpr int32_t ShiftKey = 7;

// Writes target as the source's bytes each plus key, followed by CR LF (not shifted).
// The target appears whole or not at all. False when the source cannot be read, a byte
// would shift outside 0..255, or the target cannot be written.
bool EncryptFile(const QString& source, const QString& target, int32_t key = ShiftKey, QString* error = nullptr);

// Writes target as the source less its last two bytes, each minus key (a byte below the
// key gives its value in decimal digits), followed by CR LF; a source under two bytes gives
// an empty target. False, and the target untouched, when the source cannot be read or the
// target cannot be written.
bool DecryptFile(const QString& source, const QString& target, int32_t key = ShiftKey, QString* error = nullptr);

}  // namespace lq
