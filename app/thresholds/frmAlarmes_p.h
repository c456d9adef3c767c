// Helpers shared by the two halves of the alarm page.
#pragma once
#include <QChar>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

class QLineEdit;

namespace lq::alarmes {

// count holding registers from start under TentaModbus, copied out of the reply;
// nullopt when the read failed.
std::optional<std::vector<uint16_t>> LeRegistros(uint16_t start, uint16_t count);
// "Please fill in all the fields" (no title of its own) when a box is empty.
bool CamposPreenchidos(std::initializer_list<QLineEdit*> boxes);
// A key handler's filter: KeyAscii becomes 0 when rule refuses it.
void KeyPress(bool (*rule)(QChar), int16_t& KeyAscii);

}  // namespace lq::alarmes
