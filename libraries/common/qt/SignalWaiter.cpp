/*
 * Each call of update emits triggerUpdate once and does nothing else.
 */
#include "SignalWaiter.h"

void SignalWaiter::update()
{
    emit triggerUpdate();
}
