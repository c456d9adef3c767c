// What the status pages share: the look of their boxes and labels.
#pragma once
#include <QFont>
#include <QString>
#include <cstdint>

class QGroupBox;
class QLabel;
class QLineEdit;
class QWidget;

namespace lq::status {

constexpr uint32_t CinzaCaixa = 0x00E0E0E0;     // RGB 224, 224, 224
constexpr uint32_t LaranjaFaixa = 0x00C0E0FF;   // RGB 255, 224, 192

// Read-only box with centred text, light grey back, black text, 8.25 pt.
QLineEdit* Caixa(const QString& name, QWidget* parent, int width = 64);
// Label at 8.25 pt (or the given size); blue when rowLabel.
QLabel* Rotulo(const QString& text, const QString& name, QWidget* parent, double points = 8.25,
               bool rowLabel = false);
// Frame with a bold caption.
QGroupBox* Quadro(const QString& caption, const QString& name, QWidget* parent);
// Light orange band that a row of boxes lies on.
QWidget* Faixa(const QString& name, QWidget* parent);
// Title label, 9.75 pt bold, centred.
QLabel* Titulo(const QString& text, QWidget* parent);

}  // namespace lq::status
