// Message boxes, input boxes and choosers: the Qt dialogs.
#include "platform/Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace lq {

namespace {
// The installed Dialogs, or null when none is installed. setDialogs does not take ownership of it.
Dialogs*& current() {
    static Dialogs* d = nullptr;
    return d;
}

// The default Qt dialogs. It is created on first use and lives for the rest of the run.
QtDialogs& qtDialogs() {
    static QtDialogs d;
    return d;
}

QWidget* dialogParent() {
    // The active window may be null, and the dialog then has no parent.
    return QApplication::activeWindow();
}

QString boxTitle(const QString& title) {
    return title.isEmpty() ? QCoreApplication::applicationName() : title;
}

// "Kry files (*.kry)|*.kry|All (*.*)|*.*" (pairs of description and patterns) to
// "Kry files (*.kry);;All (*.*)"; a filter without "|" is taken as Qt's own.
QString qtFilter(const QString& filter) {
    // Text without a bar is passed on unchanged.
    if (!filter.contains(u'|'))
        return filter;
    const QStringList parts = filter.split(u'|');
    QStringList out;
    // The parts are taken in pairs. A trailing description with no pattern part is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        // Semicolon-separated patterns become the space-separated list Qt expects; for example,
        // "*.jpg;*.png" becomes "*.jpg *.png".
        patterns.replace(u';', u' ');
        // Qt takes the patterns from the parentheses: put the pattern part there.
        QString desc = parts[i];
        if (desc.contains(u'('))
            desc = desc.left(desc.indexOf(u'(')).trimmed();
        out << desc + QStringLiteral(" (") + patterns.trimmed() + u')';
    }
    return out.join(QStringLiteral(";;"));
}
}  // namespace

QString ShownText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A carriage return counts as alone when it ends the text or is not followed by a line
        // feed. For example, "a\rb\r\nc" becomes "a\nb\r\nc", and the pair stays unchanged.
        const bool loneCr = text[i] == u'\r' && (i + 1 == text.size() || text[i + 1] != u'\n');
        out += loneCr ? QChar(u'\n') : text[i];
    }
    return out;
}

Dialogs& dialogs() {
    // Tests change this through setDialogs; with none installed, callers get the static QtDialogs.
    return current() ? *current() : static_cast<Dialogs&>(qtDialogs());
}

Dialogs* setDialogs(Dialogs* d) {
    Dialogs* prev = current();
    current() = d;
    return prev;
}

MsgResult QtDialogs::message(const QString& text, const QString& title, MsgIcon icon, MsgButtons buttons) {
    QMessageBox::Icon qicon = QMessageBox::NoIcon;
    switch (icon) {
    case MsgIcon::Critical: qicon = QMessageBox::Critical; break;
    case MsgIcon::Question: qicon = QMessageBox::Question; break;
    case MsgIcon::Warning: qicon = QMessageBox::Warning; break;
    case MsgIcon::Information: qicon = QMessageBox::Information; break;
    case MsgIcon::None: break;
    }
    QMessageBox::StandardButtons qbuttons = QMessageBox::Ok;
    // The default button is Ok for Ok and OkCancel, and Yes for the Yes/No kinds.
    QMessageBox::StandardButton first = QMessageBox::Ok;
    switch (buttons) {
    case MsgButtons::Ok: break;
    case MsgButtons::OkCancel: qbuttons = QMessageBox::Ok | QMessageBox::Cancel; break;
    case MsgButtons::YesNo: qbuttons = QMessageBox::Yes | QMessageBox::No; first = QMessageBox::Yes; break;
    case MsgButtons::YesNoCancel:
        qbuttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        first = QMessageBox::Yes;
        break;
    }
    QMessageBox box(qicon, boxTitle(title), ShownText(text), qbuttons, dialogParent());
    // The text as written, even when it looks like markup (a typed value, a file name).
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(first);
    const int r = box.exec();
    switch (r) {
    case QMessageBox::Ok: return MsgResult::Ok;
    case QMessageBox::Yes: return MsgResult::Yes;
    case QMessageBox::No: return MsgResult::No;
    case QMessageBox::Cancel: return MsgResult::Cancel;
    default: break;
    }
    // Closed another way: the box's way out.
    switch (buttons) {
    case MsgButtons::Ok: return MsgResult::Ok;
    case MsgButtons::YesNo: return MsgResult::No;
    default: return MsgResult::Cancel;
    }
}

std::optional<QString> QtDialogs::input(const QString& prompt, const QString& title, const QString& initial) {
    QInputDialog dlg(dialogParent());
    dlg.setInputMode(QInputDialog::TextInput);
    dlg.setWindowTitle(boxTitle(title));
    dlg.setLabelText(prompt);
    dlg.setTextValue(initial);
    // Only a rejected dialog gives nullopt. An accepted empty field returns an empty text.
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    return dlg.textValue();
}

std::optional<QString> QtDialogs::folder(const QString& title, const QString& start) {
    const QString dir = QFileDialog::getExistingDirectory(dialogParent(), title, start);
    // The chooser returns an empty text when cancelled, which becomes nullopt.
    if (dir.isEmpty())
        return std::nullopt;
    return dir;
}

QStringList QtDialogs::openFiles(const QString& title, const QString& filter, const QString& start) {
    // The filter is converted first, so both filter forms reach Qt in its own form.
    return QFileDialog::getOpenFileNames(dialogParent(), title, start, qtFilter(filter));
}

}  // namespace lq
