// Circular indicator light (a filled shape); its colour is its back colour.
#pragma once
#include <QWidget>
#include <cstdint>

namespace lq {

class Led : public QWidget {
    Q_OBJECT
public:
    explicit Led(QWidget* parent = nullptr);
    void setBackColor(uint32_t bgr);
    uint32_t backColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace lq
