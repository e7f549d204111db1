/*
 * Reduces an identifier report to the bare station identifier, which is empty when the report has
 * no colon.
 */
#include "faxengine/protocol/class2report.h"

#include "faxengine/modemdata.h"

#include <cctype>

QString RemoteIdFromReport(const std::string &line)
{
    const size_t colon = line.find(':');
    std::string id =
            colon == std::string::npos ? std::string() : TrimControl(line.substr(colon + 1));
    if (!id.empty() && id.front() == '"')
        id.erase(0, 1);
    // Drops padding and the closing quote in one pass: `555 01  "` becomes `555 01`.
    while (!id.empty() && !std::isalnum(static_cast<unsigned char>(id.back())))
        id.pop_back();
    return QString::fromLatin1(TrimControl(id).c_str()).left(20);
}
