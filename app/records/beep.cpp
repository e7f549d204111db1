/*
 * Sends each command beep to a replaceable handler, or to QApplication::beep() while that handler
 * is empty.
 */
#include "beep.h"

#include <QApplication>

namespace {

std::function<void()> &beepHandler()
{
    static std::function<void()> handler;
    return handler;
}

} // namespace

void CommandBeep()
{
    if (beepHandler())
        beepHandler()();
    else
        QApplication::beep();
}

void SetBeepHandler(std::function<void()> handler)
{
    beepHandler() = std::move(handler);
}
