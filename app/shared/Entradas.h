// The entry controls the configuration and threshold pages build alike.
#pragma once
#include <QString>
#include <QStringList>

class QComboBox;
class QLineEdit;
class QWidget;

namespace lq {

// A value box: blue text on white, centred (the page sets its font, size and filters).
QLineEdit* CaixaEntrada(const QString& name, QWidget* parent);
// A drop-down list that takes no typed text, holding entries, without a selection.
QComboBox* ListaFixa(const QString& name, const QStringList& entries, QWidget* parent);

}  // namespace lq
