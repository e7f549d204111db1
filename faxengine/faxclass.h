#pragma once

#include <QFlags>

// The fax class a component uses, in the order of the engine's FaxClass field
// (0 unknown, 1 detect, 2 Class 1, 3 Class 2, 4 Class 2.0).
enum TFaxClass { fcUnknown, fcDetect, fcClass1, fcClass2, fcClass2_0 };

// A set of the fax classes a modem offers (fcClass1, fcClass2, fcClass2_0).
enum TFaxClassFlag { fcfClass1 = 1, fcfClass2 = 2, fcfClass2_0 = 4 };
Q_DECLARE_FLAGS(TFaxClassSet, TFaxClassFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TFaxClassSet)

inline bool Contains(TFaxClassSet set, TFaxClass faxClass)
{
    switch (faxClass) {
    case fcClass1:
        return set.testFlag(fcfClass1);
    case fcClass2:
        return set.testFlag(fcfClass2);
    case fcClass2_0:
        return set.testFlag(fcfClass2_0);
    default:
        return false;
    }
}

// Log codes of the history (FaxLog in faxcodes.h): 1 to 7.
using TFaxLogCode = int;
