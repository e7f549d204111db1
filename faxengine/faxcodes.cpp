/*
 * Looks up texts for error and status codes; status 5 reads string 13005, codes outside 0 to 999
 * give an empty text.
 */
#include "faxengine/faxcodes.h"

std::string ErrorText(int code)
{
    return FaxStringResource(ErrorStringId(code));
}

std::string StatusText(int code)
{
    if (code < 0 || code > 999)
        return {};
    return FaxStringResource(13000 + code);
}
