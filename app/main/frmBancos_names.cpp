// Names of the bushing sets and phases: shown from the Config record, renamed by double click.
#include "main/frmBancos.h"

#include "platform/Dialogs.h"

#include <QGroupBox>
#include <QLabel>

namespace lq {

namespace {

void setCaption(QWidget* w, const QString& text) {
    if (auto* fra = qobject_cast<QGroupBox*>(w))
        fra->setTitle(text);
    else if (auto* lbl = qobject_cast<QLabel*>(w))
        lbl->setText(text);
}

// Blanks only counts as empty; other white space is part of a name.
bool onlySpaces(const QString& text) {
    for (QChar c : text)
        if (c != QLatin1Char(' ')) return false;
    return true;
}

}  // namespace

void frmBancos::CarregaNomes() {
    for (int i = 0; i < 12; ++i) setCaption(NomeControle(i), Configu.field(NomeCampo[i]));
}

void frmBancos::Renomeia(int i) {
    QWidget* control = NomeControle(i);
    if (!control) return;
    const QString field = NomeCampo[i];
    const QString text = dialogs()
                             .input("Enter a text for this field:", "Enter text", Configu.field(field))
                             .value_or(QString());
    if (text.toUcs4().size() > 50 || onlySpaces(text)) return;
    QString error;
    if (!Configu.setField(field, text, &error)) {
        dialogs().message("The name could not be stored.\n" + error, "Error", MsgIcon::Warning);
        return;
    }
    setCaption(control, text);
}

}  // namespace lq
