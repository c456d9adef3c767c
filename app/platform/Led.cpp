// Circular indicator light.
#include "platform/Led.h"
#include "platform/Colour.h"

#include <QPainter>

namespace lq {

namespace {
// Key of the widget property that holds the colour; backColor() reads it back, and the constructor
// sets it to white.
constexpr const char* kBack = "lqBackColor";
}

Led::Led(QWidget* parent) : QWidget(parent) {
    setProperty(kBack, QVariant::fromValue<uint>(vbWhite));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setMinimumSize(8, 8);
}

void Led::setBackColor(uint32_t bgr) {
    // Only the low 24 bits (the BGR colour) are kept and compared, so an equal colour causes no
    // repaint.
    bgr &= 0x00FFFFFF;
    if (backColor() == bgr)
        return;
    setProperty(kBack, QVariant::fromValue<uint>(bgr));
    update();
}

uint32_t Led::backColor() const {
    return property(kBack).toUInt();
}

QSize Led::sizeHint() const {
    return QSize(17, 17);
}

void Led::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The outline sits fully inside the widget.
    const qreal pen = 1.5;
    // Example: in a 17x17 widget the side is 17 - 1.5 - 1 = 14.5 at offset 1.25, and half the pen
    // (0.75) reaches out only to 0.5.
    const qreal side = qMin(width(), height()) - pen - 1.0;
    const QRectF r((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    p.setPen(QPen(QColor(48, 48, 48), pen));
    p.setBrush(toQColor(backColor()));
    p.drawEllipse(r);
}

}  // namespace lq
