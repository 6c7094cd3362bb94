#pragma once
// Waits, running the event loop, until `done` holds: for what the loop is
// yet to do (a queued close, a timer's pass over a small file). A loaded
// machine may take long for it; the five minutes are a guard against a
// hang, no bound on the machine's speed.

#include <QTest>

template <class TDone>
bool WaitUntil(TDone done)
{
    return QTest::qWaitFor(done, 5 * 60 * 1000);
}
