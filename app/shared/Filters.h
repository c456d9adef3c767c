// Key filters of the numeric entry boxes: a typed character that does not pass is
// discarded before it reaches the box. Keys that type nothing (arrows, Delete, Home, End,
// Tab) are not filtered; Backspace passes; Enter, Escape and the Ctrl+letter control
// characters (the clipboard shortcuts among them) are discarded.
#pragma once
#include <QChar>
#include <QObject>

class QLineEdit;

namespace lq {

// Digits, ".", ",", the system locale's decimal mark and Backspace.
bool PassaDecimal(QChar c);
// Digits and Backspace.
bool PassaInteiro(QChar c);

class KeyFilter : public QObject {
    Q_OBJECT
public:
    using Rule = bool (*)(QChar);
    KeyFilter(Rule rule, QObject* parent);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Rule rule_;
};

// Installs the filter on box (owned by box).
void FiltraDecimal(QLineEdit* box);
void FiltraInteiro(QLineEdit* box);

}  // namespace lq
