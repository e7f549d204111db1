#pragma once

#include <string>
#include <vector>

// The vnfax commands; each takes the arguments after its name and returns the exit status.
int runConvert(std::vector<std::string> args);
int runInfo(std::vector<std::string> args);
int runUnpack(std::vector<std::string> args);
