// Blocking pause, clock and message pump.
#include "platform/Seams.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <vector>

namespace lq {

namespace {
std::function<void(uint32_t)>& sleepHook() {
    static std::function<void(uint32_t)> hook;
    return hook;
}
std::function<QDateTime()>& clockHook() {
    static std::function<QDateTime()> hook;
    return hook;
}
}  // namespace

void Sleep(uint32_t ms) {
    if (sleepHook())
        sleepHook()(ms);
    else
        QThread::msleep(ms);
}

QDateTime Now() {
    return clockHook() ? clockHook()() : QDateTime::currentDateTime();
}

void setSleepHook(std::function<void(uint32_t)> hook) {
    sleepHook() = std::move(hook);
}

void setClockHook(std::function<QDateTime()> hook) {
    clockHook() = std::move(hook);
}

namespace {
int s_pumpDepth = 0;
std::vector<QPointer<QObject>>& pendingDeletes() {
    static std::vector<QPointer<QObject>> list;
    return list;
}
}  // namespace

void DoEvents() {
    ++s_pumpDepth;
    QCoreApplication::processEvents();
    --s_pumpDepth;
    if (s_pumpDepth == 0 && !pendingDeletes().empty()) {
        // Posted from the handler's own level, so a later pump of the same handler
        // does not run it; the event loop does once the handler returned.
        auto list = std::move(pendingDeletes());
        pendingDeletes().clear();
        for (const auto& o : list)
            if (o)
                o->deleteLater();
    }
}

int PumpDepth() { return s_pumpDepth; }

void deleteAfterPump(QObject* o) {
    if (!o)
        return;
    if (s_pumpDepth > 0)
        pendingDeletes().emplace_back(o);
    else
        o->deleteLater();
}

}  // namespace lq
