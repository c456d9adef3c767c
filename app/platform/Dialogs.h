// Message boxes, input boxes and file/folder choosers behind one interface, so that
// tests answer them without a modal window (their double: tests/common/ScriptedDialogs.h).
#pragma once
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace lq {

enum class MsgIcon { None = 0, Critical = 16, Question = 32, Warning = 48, Information = 64 };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MsgResult { Ok = 1, Cancel = 2, Yes = 6, No = 7 };

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Modal message box with the given title (empty: the program's name).
    virtual MsgResult message(const QString& text, const QString& title, MsgIcon icon,
                              MsgButtons buttons = MsgButtons::Ok) = 0;
    // Input box: the typed text, or nullopt for Cancel.
    virtual std::optional<QString> input(const QString& prompt, const QString& title,
                                         const QString& initial = QString()) = 0;
    // Folder chooser: the chosen folder, or nullopt when cancelled.
    virtual std::optional<QString> folder(const QString& title, const QString& start = QString()) = 0;
    // Multiple file chooser: the chosen files (empty when cancelled). The filter is Qt's
    // ("Kry files (*.kry);;All files (*)") or pairs "Kry files|*.kry|All files|*.*".
    virtual QStringList openFiles(const QString& title, const QString& filter,
                                  const QString& start = QString()) = 0;
};

// A message's text as a box shows it: a carriage return alone (character 13) breaks the
// line as a carriage return and line feed do; the message keeps its own text.
QString ShownText(const QString& text);

// The dialogs every window uses; the Qt one unless a test installed another.
Dialogs& dialogs();
// Installs d (not owned) and returns the previous one; nullptr restores the Qt dialogs.
Dialogs* setDialogs(Dialogs* d);

// Real modal Qt dialogs, parented to the active window.
class QtDialogs : public Dialogs {
public:
    MsgResult message(const QString& text, const QString& title, MsgIcon icon, MsgButtons buttons) override;
    std::optional<QString> input(const QString& prompt, const QString& title, const QString& initial) override;
    std::optional<QString> folder(const QString& title, const QString& start) override;
    QStringList openFiles(const QString& title, const QString& filter, const QString& start) override;
};

}  // namespace lq
