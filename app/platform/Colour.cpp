// Colour words 0x00BBGGRR and the back and fore colours of widgets.
#include "platform/Colour.h"
#include "platform/Led.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPalette>
#include <QTextEdit>
#include <QWidget>

namespace lq {

namespace {
// Name of the dynamic property where setBackColor keeps the colour word it was given, so backColor
// can read back exactly that word and not one rebuilt from the palette.
constexpr const char* kBack = "lqBackColor";
// The same for setForeColor and foreColor.
constexpr const char* kFore = "lqForeColor";

// The palette role that paints the widget's background.
QPalette::ColorRole backRole(const QWidget* w) {
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
        qobject_cast<const QComboBox*>(w))
        return QPalette::Base;
    if (qobject_cast<const QAbstractButton*>(w))
        return QPalette::Button;
    return w->backgroundRole();
}

// The palette role that paints the widget's text. It matches what setForeColor writes, so
// foreColor reads the colour that is shown.
QPalette::ColorRole foreRole(const QWidget* w) {
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
        qobject_cast<const QComboBox*>(w))
        return QPalette::Text;
    if (qobject_cast<const QAbstractButton*>(w))
        return QPalette::ButtonText;
    return w->foregroundRole();
}
}  // namespace

// Unpacks red from the low byte, green from the next and blue from the third; the top byte is
// ignored. For example, 0x00563412 gives red 0x12, green 0x34, blue 0x56.
QColor toQColor(uint32_t bgr) {
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

// Converts to RGB first, so a colour held in another spec packs its red, green and blue
// components. It is the inverse of toQColor for any word whose top byte is zero.
uint32_t fromQColor(const QColor& c) {
    const QColor rgb = c.toRgb();
    return uint32_t(rgb.red()) | (uint32_t(rgb.green()) << 8) | (uint32_t(rgb.blue()) << 16);
}

void setBackColor(QWidget* w, uint32_t bgr) {
    if (!w)
        return;
    // The top byte is dropped, so the stored property and the painted colour agree. For example,
    // 0xFF00FF00 is kept as 0x0000FF00.
    bgr &= 0x00FFFFFF;
    // An Led keeps its own colour word, and backColor asks it directly, so it gets no property or
    // palette change here.
    if (auto* led = qobject_cast<Led*>(w)) {
        led->setBackColor(bgr);
        return;
    }
    w->setProperty(kBack, QVariant::fromValue<uint>(bgr));
    const QColor c = toQColor(bgr);
    QPalette pal = w->palette();
    // Every group, so that a disabled or inactive box keeps its colour.
    pal.setColor(QPalette::Base, c);
    pal.setColor(QPalette::Window, c);
    pal.setColor(QPalette::Button, c);
    w->setPalette(pal);
    // Other widgets fill their background from the palette, so the new Window colour is painted
    // behind them.
    if (!qobject_cast<QLineEdit*>(w) && !qobject_cast<QTextEdit*>(w))
        w->setAutoFillBackground(true);
}

uint32_t backColor(const QWidget* w) {
    if (!w)
        return vbWhite;
    // The order is Led, then the stored word, then the palette. A widget whose colour was never
    // set reports the Active colour of its background role.
    if (auto* led = qobject_cast<const Led*>(w))
        return led->backColor();
    const QVariant v = w->property(kBack);
    if (v.isValid())
        return v.toUInt();
    return fromQColor(w->palette().color(QPalette::Active, backRole(w)));
}

void setForeColor(QWidget* w, uint32_t bgr) {
    if (!w)
        return;
    bgr &= 0x00FFFFFF;
    w->setProperty(kFore, QVariant::fromValue<uint>(bgr));
    const QColor c = toQColor(bgr);
    QPalette pal = w->palette();
    // Active and inactive only: a disabled control keeps the style's grey text.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::Text, c);
        pal.setColor(group, QPalette::WindowText, c);
        pal.setColor(group, QPalette::ButtonText, c);
    }
    w->setPalette(pal);
}

uint32_t foreColor(const QWidget* w) {
    if (!w)
        return vbBlack;
    const QVariant v = w->property(kFore);
    if (v.isValid())
        return v.toUInt();
    return fromQColor(w->palette().color(QPalette::Active, foreRole(w)));
}

}  // namespace lq
