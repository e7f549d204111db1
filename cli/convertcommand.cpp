#include "commands.h"

#include "clicommon.h"

int runConvert(std::vector<std::string>)
{
    return fail("convert", "not available yet");
}
