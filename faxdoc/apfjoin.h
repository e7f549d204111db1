#pragma once

#include <string>
#include <string_view>
#include <vector>

// Joins the pages of several APF files, in order, into a new APF file (line records and raw
// pages are copied as they are). Returns 0 or a negative code of faxerrors.h; on failure the
// output file is deleted.
int JoinFaxFiles(const std::vector<std::string> &sources, const std::string &output,
                 std::string_view senderId = "");
