/*
 * Each dialog call appends a record to shown and takes the next answer from its queue, or a
 * default when the queue is empty. Construction installs the object as the dialogs in use.
 * Destruction restores the previous dialogs only if this object is still the installed one.
 */
#include "common/ScriptedDialogs.h"

namespace lq {

namespace {
// The next answer of a queue, or `none` when it is empty.
template <class T>
T next(std::deque<T>& queue, T none) {
    if (!queue.empty()) {
        // Swapping moves the front answer into the return value without copying it.
        std::swap(none, queue.front());
        queue.pop_front();
    }
    return none;
}
}  // namespace

ScriptedDialogs::ScriptedDialogs() {
    previous_ = setDialogs(this);
}

ScriptedDialogs::~ScriptedDialogs() {
    // Checks this object is still installed, so a later installation is not undone.
    if (&dialogs() == this)
        setDialogs(previous_);
}

std::vector<QString> ScriptedDialogs::messages() const {
    std::vector<QString> out;
    for (const Shown& s : shown)
        if (s.kind == Shown::Message)
            out.push_back(s.text);
    return out;
}

MsgResult ScriptedDialogs::message(const QString& text, const QString& title, MsgIcon icon, MsgButtons buttons) {
    shown.push_back({Shown::Message, text, title, icon, buttons, {}, {}});
    // Yes/No questions default to Yes and every other button set defaults to Ok.
    const bool question = buttons == MsgButtons::YesNo || buttons == MsgButtons::YesNoCancel;
    return next(answers, question ? MsgResult::Yes : MsgResult::Ok);
}

std::optional<QString> ScriptedDialogs::input(const QString& prompt, const QString& title, const QString& initial) {
    shown.push_back({Shown::Input, prompt, title, MsgIcon::None, MsgButtons::OkCancel, initial, {}});
    return next(inputs, std::optional<QString>());
}

std::optional<QString> ScriptedDialogs::folder(const QString& title, const QString& start) {
    shown.push_back({Shown::Folder, QString(), title, MsgIcon::None, MsgButtons::OkCancel, start, {}});
    return next(folders, std::optional<QString>());
}

QStringList ScriptedDialogs::openFiles(const QString& title, const QString& filter, const QString& start) {
    shown.push_back({Shown::Files, QString(), title, MsgIcon::None, MsgButtons::OkCancel, start, filter});
    return next(files, QStringList());
}

}  // namespace lq
