// Colour words 0x00BBGGRR (red in the low byte), and the back colour of boxes, labels and lights.
#pragma once
#include <QColor>
#include <cstdint>

class QWidget;

namespace lq {

constexpr uint32_t vbWhite = 0x00FFFFFF;
constexpr uint32_t vbBlack = 0x00000000;
constexpr uint32_t vbBlue = 0x00FF0000;
constexpr uint32_t vbRed = 0x000000FF;
constexpr uint32_t vbGreen = 0x0000FF00;
constexpr uint32_t vbYellow = 0x0000FFFF;

QColor toQColor(uint32_t bgr);
uint32_t fromQColor(const QColor& c);

// Back and fore colour of any widget (text box, label, Led), kept as a colour word.
void setBackColor(QWidget* w, uint32_t bgr);
uint32_t backColor(const QWidget* w);
void setForeColor(QWidget* w, uint32_t bgr);
uint32_t foreColor(const QWidget* w);

}  // namespace lq
