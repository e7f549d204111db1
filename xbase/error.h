#pragma once

#include <stdexcept>
#include <string>

namespace xbase {

// Every failure of the engine: a damaged or missing file, a bad expression, a lock held by
// another program. The text names the file or expression and says what went wrong.
class Error : public std::runtime_error
{
public:
    enum class Kind { General, Locked, DamagedTable, DamagedIndex, BadExpression };
    explicit Error(const std::string &message, Kind kind = Kind::General)
        : std::runtime_error(message), m_kind(kind)
    { }
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

} // namespace xbase
