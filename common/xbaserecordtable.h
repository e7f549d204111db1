#pragma once

#include "common/recordtable.h"

// Opens one of the program's DBF tables in HomeFolder (creating it and its index when missing)
// behind the RecordTable interface; nullptr when it cannot be opened.
std::unique_ptr<RecordTable> OpenXbaseRecordTable(TableId table, bool exclusive);
