#include "faxengine/modemlayer.h"
#include "support/enginefixture.h"

#include <gtest/gtest.h>

namespace {

// InitBaud given while the port was closed reaches the session with the normal speed unknown
// (0); the switch to the set-up speed and back must still happen.
TEST(BaudSwitching, InitBaudGivenWhilePortWasClosed)
{
    EngineFixture f;
    f.port.setBaud(19200);
    f.session.modem.initBaud = 2400;
    f.session.modem.normalBaud = 0;

    SwitchToInitBaud(f.session);
    EXPECT_EQ(f.line->baud(), 2400);
    SwitchToNormalBaud(f.session);
    EXPECT_EQ(f.line->baud(), 19200);
    SwitchToInitBaud(f.session);
    EXPECT_EQ(f.line->baud(), 2400);
}

} // namespace
