#pragma once

#include <QString>

#include <string>

// The remote station's identifier from a Class 2 or 2.0 report (+FCSI, +FTSI, +FCI, +FTI):
// the text after the ":", without the quotes around it and the characters after its last digit
// or letter; at most 20 characters.
QString RemoteIdFromReport(const std::string &line);
