/*
 * Builds the shared entry widgets: each gets its object name and a parent that owns it, and the
 * page sets the rest.
 */
#include "shared/Entradas.h"

#include "platform/Colour.h"

#include <QComboBox>
#include <QLineEdit>

namespace lq {

QLineEdit* CaixaEntrada(const QString& name, QWidget* parent) {
    auto* b = new QLineEdit(parent);
    b->setObjectName(name);
    b->setAlignment(Qt::AlignCenter);
    setForeColor(b, vbBlue);
    setBackColor(b, vbWhite);
    return b;
}

QComboBox* ListaFixa(const QString& name, const QStringList& entries, QWidget* parent) {
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->setEditable(false);
    c->addItems(entries);
    // Index -1 clears the selection that addItems makes when it fills an empty list.
    c->setCurrentIndex(-1);
    return c;
}

}  // namespace lq
