#pragma once

#include <string>

// Page utilities for APF files: joining two fax files, and rewriting a fax file page by page so
// that every page has a size any fax machine takes.
//
// Errors are thrown as the exceptions of faxerrors.h: a missing file is EInOutError with code
// -2 (file not found), read and write failures are EInOutError with the matching I/O code, a file
// that is no APF file is EFaxBadFormat.

struct FaxPageSize
{
    int width = 0;
    int height = 0;
    bool operator==(const FaxPageSize &) const = default;
};

// The page size NormalizeFaxFile gives a page: the height stays, the width is raised to a minimum
// that depends on the height (a 2296-line page is also cut to exactly 1664 pixels).
FaxPageSize AdjustPageSize(int width, int height);

// Appends every page of sourceFile to the end of targetFile. The source's page headers and image
// data are copied unchanged; the target's header keeps all its bytes but the page count. Nothing
// is written when the joined file would hold more pages than the header can count.
void AppendFaxFile(const std::string &targetFile, const std::string &sourceFile);

// Rewrites every page of sourceFile through a bitmap of the AdjustPageSize size into targetFile
// as high-resolution pages. A missing source is not an error: true, and nothing is written.
// False when the source has no pages or a page fails (the other pages are still tried, and
// targetFile is then not written). The page files of the split live in a folder of their own
// under the system's temporary folder, named vn-pages-<pid>-<random> for the splitting process,
// so two programs never share them, and are removed on every path.
bool NormalizeFaxFile(const std::string &sourceFile, const std::string &targetFile);

// Removes what splits of ended processes left (a crash or a kill skips the cleanup): folders of
// the system's temporary folder named vn-pages-<pid>-<anything>, owned by the current user, whose
// process no longer exists. Errors are ignored and such a folder is then left; does nothing on
// systems without POSIX processes.
void RemoveStalePageFolders();
