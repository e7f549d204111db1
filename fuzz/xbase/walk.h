#pragma once

#include "xbase/error.h"
#include "xbase/table.h"

// Reads everything a user of the table could reach: every record in every order, every field.
inline void WalkTable(xbase::Table &t)
{
    for (int order = 0; order <= int(t.tagCount()); ++order) {
        t.setOrder(order);
        int steps = 0;
        for (bool ok = t.first(); ok && steps < 100000; ok = t.next(), ++steps)
            for (size_t f = 0; f < t.fields().size(); ++f)
                (void)t.fieldText(int(f));
        for (bool ok = t.last(); ok && steps < 200000; ok = t.prior(), ++steps) { }
        (void)t.visibleCount();
        (void)t.visibleRecords();
    }
    (void)t.verifyIndex();
}
