// Blocking pause and clock, replaceable by tests.
#pragma once
#include <QDateTime>
#include <cstdint>
#include <functional>

class QObject;

namespace lq {

// A blocking pause: the thread waits and no event is processed.
void Sleep(uint32_t ms);
QDateTime Now();

// Tests install their own; an empty function restores the real one.
void setSleepHook(std::function<void(uint32_t)> hook);
void setClockHook(std::function<QDateTime()> hook);

// The message pump: processes pending window events once.
void DoEvents();
// How many DoEvents run now, one inside another (0 outside any).
int PumpDepth();

// deleteLater() that waits while a DoEvents runs: a window the user closes during a
// handler's pump stays valid until the handler has returned to the event loop.
void deleteAfterPump(QObject* o);

}  // namespace lq
