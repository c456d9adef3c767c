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

// What DecryptFile made of a .kry file.
enum class KryResult {
    Written,     // the target holds its CSV text
    Unreadable,  // the source could not be read
    Cut,         // the source is cut short: it does not end in the encoder's CR LF, or its
                 // last line has no line end
    Foreign,     // the source holds bytes that no CSV of the memory download holds: not a .kry
    Unwritable,  // the target could not be written
};

// Writes target as the source less its last two bytes (the CR LF the encoder appended), each
// minus key, followed by CR LF: byte for byte the text the encoder was given, plus CR LF. Only
// a .kry of whole CSV lines is decoded: printable ASCII, every line ended by CR LF. Anything
// else writes nothing. The target appears whole or not at all; the system's reason of a read
// or write failure into *error.
KryResult DecryptFile(const QString& source, const QString& target, int32_t key = ShiftKey,
                      QString* error = nullptr);

}  // namespace lq
