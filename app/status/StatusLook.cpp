/*
 * Builds the status pages' widgets. Each function creates one widget owned by the given parent,
 * names it for lookup, and styles it with a Verdana size and the shared colours.
 */
#include "status/StatusLook.h"

#include "platform/Colour.h"
#include "platform/Form.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

namespace lq::status {

QLineEdit* Caixa(const QString& name, QWidget* parent, int width) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setReadOnly(true);
    box->setAlignment(Qt::AlignCenter);
    box->setFont(Verdana(8.25));
    box->setFixedWidth(width);
    // Tab skips the read-only box, while a click still focuses it.
    box->setFocusPolicy(Qt::ClickFocus);
    setBackColor(box, CinzaCaixa);
    setForeColor(box, vbBlack);
    return box;
}

QLabel* Rotulo(const QString& text, const QString& name, QWidget* parent, double points,
               bool rowLabel) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setFont(Verdana(points));
    // rowLabel changes only the text colour; the size comes from points.
    if (rowLabel) setForeColor(l, vbBlue);
    return l;
}

QGroupBox* Quadro(const QString& caption, const QString& name, QWidget* parent) {
    auto* g = new QGroupBox(caption, parent);
    g->setObjectName(name);
    g->setFont(Verdana(8.25, true));
    return g;
}

QWidget* Faixa(const QString& name, QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    // Without autoFillBackground, a plain QWidget would not paint the background colour from its
    // palette.
    w->setAutoFillBackground(true);
    setBackColor(w, LaranjaFaixa);
    return w;
}

QLabel* Titulo(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    // The name is fixed, so each title is found by the same name, lblTitulo.
    l->setObjectName(QStringLiteral("lblTitulo"));
    l->setFont(Verdana(9.75, true));
    l->setAlignment(Qt::AlignCenter);
    return l;
}

}  // namespace lq::status
