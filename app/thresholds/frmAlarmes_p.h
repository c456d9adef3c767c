// Helpers shared by the two halves of the alarm page.
#pragma once
#include <QChar>
#include <cstdint>

namespace lq::alarmes {

// A key handler's filter: KeyAscii becomes 0 when rule refuses it.
void KeyPress(bool (*rule)(QChar), int16_t& KeyAscii);

}  // namespace lq::alarmes
