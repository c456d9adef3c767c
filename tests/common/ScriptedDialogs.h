// Test double of the dialogs: records what was shown and answers from queues (default:
// Ok / Yes, Cancel for inputs, nothing chosen). Installs itself while it lives.
#pragma once
#include "platform/Dialogs.h"

#include <QString>
#include <QStringList>
#include <deque>
#include <optional>
#include <vector>

namespace lq {

class ScriptedDialogs : public Dialogs {
public:
    struct Shown {
        enum Kind { Message, Input, Folder, Files } kind;
        QString text;   // message text or prompt
        QString title;
        MsgIcon icon = MsgIcon::None;
        MsgButtons buttons = MsgButtons::Ok;
        QString initial;  // input: proposed text; folder and files: start folder
        QString filter;   // files: the filter
    };
    std::vector<Shown> shown;
    std::deque<MsgResult> answers;
    std::deque<std::optional<QString>> inputs;
    std::deque<std::optional<QString>> folders;
    std::deque<QStringList> files;

    ScriptedDialogs();            // installs itself
    ~ScriptedDialogs() override;  // restores the previous dialogs

    std::vector<QString> messages() const;  // texts of the message boxes, in order
    void clear() { shown.clear(); }

    MsgResult message(const QString& text, const QString& title, MsgIcon icon, MsgButtons buttons) override;
    std::optional<QString> input(const QString& prompt, const QString& title, const QString& initial) override;
    std::optional<QString> folder(const QString& title, const QString& start) override;
    QStringList openFiles(const QString& title, const QString& filter, const QString& start) override;

private:
    Dialogs* previous_ = nullptr;
};

}  // namespace lq
