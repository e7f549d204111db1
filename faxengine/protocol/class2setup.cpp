/*
 * Builds the text of each set-up command from the session and hands it to SendModemCommand. No
 * answer is read here: RunClass2SetupStep calls in after an "OK" and picks the next state itself.
 */
#include "faxengine/protocol/class2setup.h"

#include "faxengine/faxsession.h"
#include "faxengine/modemlayer.h"

namespace {

// Both forms carry eight comma-separated values after the "=". Transmitting with pageResolution
// '1', a narrow page, bit-rate code 3, no 2-D and desiredEcm '0' gives `=1,3,0,2,0,0,0,0`.
std::string CapabilitiesCommand(const FaxSession &s, bool transmit)
{
    const ModemData &m = s.modem;
    const std::string bitRate = std::to_string(Class2BitRateCode(m.desiredBps));
    std::string command;
    if (transmit) {
        command = m.class2.localCapabilities + "=";
        command += m.pageResolution == '1' ? '1' : '0';
        command += "," + bitRate + ",";
        command += m.pageWide() ? '1' : '0';
        command += ",2,";
        command += m.allowTwoDim ? '1' : '0'; // DF: the modem picks 2-D when the far end has it
        command += ',';
    } else {
        // DF 1: two-dimensionally coded pages are welcome.
        command = m.class2.receiveCapabilities + "=1," + bitRate + ",0,2,";
        command += m.allowTwoDim ? "1," : "0,";
    }
    command += m.desiredEcm;
    command += ",0,0";
    return command;
}

} // namespace

std::string Class2LocalIdCommand(const FaxSession &s)
{
    return s.modem.class2.localId + "=\"" + s.stationId.toStdString() + "\"";
}

void SendClass2SetupCommand(FaxSession &s, Class2SetupCommand command)
{
    switch (command) {
    case Class2SetupCommand::None:
        // The chain's last step sends nothing; its "OK" only moves the state on.
        return;
    case Class2SetupCommand::LocalId:
        SendModemCommand(s, Class2LocalIdCommand(s));
        return;
    case Class2SetupCommand::FlowControl:
        SendModemCommand(s, "AT+FLO=2");
        return;
    case Class2SetupCommand::Reporting:
        SendModemCommand(s, "AT+FNR=1,1,1,0");
        return;
    case Class2SetupCommand::TransmitCapabilities:
    case Class2SetupCommand::ReceiveCapabilities:
        SendModemCommand(
                s, CapabilitiesCommand(s, command == Class2SetupCommand::TransmitCapabilities));
        return;
    }
}
