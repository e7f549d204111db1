/*
 * Checks how fax files are joined, brought to standard page sizes and cleared of leftover page
 * folders. Test pages carry bars of known width, so a page read back through TVfFaxUnpacker shows
 * both which page it was and where it was cut. Each test works in its own TempDir; those for
 * leftover folders also point TMPDIR there, so that the cleanup sees only what the test has put in
 * place.
 */
#include "apf.h"
#include "faxerrors.h"
#include "faxtestutil.h"
#include "faxunpacker.h"
#include "pagefiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves the declaration of environ to the program; posix_spawn below needs it to pass on
// the environment.
extern char **environ;

using namespace faxtest;
namespace fs = std::filesystem;

namespace {

unsigned pageCount(const std::string &file)
{
    TVfFaxUnpacker unpacker;
    unpacker.SetInFileName(file);
    return unpacker.GetPageCount();
}

MonoBitmap page(const std::string &file, unsigned n)
{
    TVfFaxUnpacker unpacker;
    unpacker.SetInFileName(file);
    // Without scaling a standard page keeps its stored number of lines, so heights and pixels can
    // be compared directly with the source.
    unpacker.SetAutoScaleMode(asNone);
    return unpacker.PageToBitmap(n);
}

// A page whose pixels say which page it was: a black bar `mark` bytes wide on every 4th line.
MonoBitmap markedPage(int width, int height, int mark)
{
    // Each byte covers 8 pixels, so a mark of 216 fills all 1728. The mark must not exceed the
    // bytes in a line. Rows 0, 4, 8 and so on carry the bar and the others stay white.
    MonoBitmap bitmap(width, height);
    for (int y = 0; y < height; y += 4)
        for (int b = 0; b < mark; ++b)
            bitmap.scanLine(y)[b] = 0xFF;
    return bitmap;
}

// Both bitmaps must be at least this large. Comparing only a corner allows the page read back to
// be wider than the part that matters.
bool sameTopLeft(const MonoBitmap &a, const MonoBitmap &b, int width, int height)
{
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return false;
    return true;
}

std::size_t scratchFolders()
{
    std::size_t count = 0;
    for (const auto &entry : fs::directory_iterator(fs::temp_directory_path()))
        count += entry.path().filename().string().rfind("vn-pages-", 0) == 0;
    return count;
}

// Points the system temporary folder (TMPDIR) at `folder` while it lives.
class TemporaryFolderSwitch
{
public:
    explicit TemporaryFolderSwitch(const std::string &folder)
    {
        // The value is copied because setenv may invalidate the pointer that getenv returned.
        if (const char *previous = std::getenv("TMPDIR"))
            m_previous = previous;
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TemporaryFolderSwitch()
    {
        // A variable that was not set is removed again, since an empty TMPDIR is not the same as
        // none.
        if (m_previous)
            ::setenv("TMPDIR", m_previous->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    TemporaryFolderSwitch(const TemporaryFolderSwitch &) = delete;
    TemporaryFolderSwitch &operator=(const TemporaryFolderSwitch &) = delete;

private:
    std::optional<std::string> m_previous;
};

// The id of a process that has run and ended (0 when none could be started).
pid_t endedProcess()
{
    char program[] = "/bin/true";
    char *arguments[] = { program, nullptr };
    pid_t pid = 0;
    if (::posix_spawn(&pid, program, nullptr, nullptr, arguments, environ) != 0)
        return 0;
    // Waiting is essential: until it is collected, an ended child keeps its process id, and a
    // probe with kill would still find it.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return pid;
}

// A page folder as a split leaves it.
void makePageFolder(const fs::path &folder)
{
    // The folder gets a file so that removing it takes a recursive delete. Its parent must already
    // exist.
    fs::create_directory(folder);
    writeFile((folder / "TEMP1.apf").string(), { 'p', 'a', 'g', 'e' });
}

} // namespace

TEST(AdjustPageSize, RaisesTheWidthToTheMinimumOfTheHeight)
{
    struct Case
    {
        int width, height;
        FaxPageSize expected;
    };
    // The height never changes. Neighbouring heights can differ in their minimum: 2156 gives 1664
    // but 2157 gives 1600. A width above the minimum is kept, as with 1700 x 2200, but at height
    // 2296 even 1728 becomes 1664.
    const Case cases[] = {
        { 1728, 2296, { 1664, 2296 } }, // cut to exactly 1664
        { 1500, 2296, { 1664, 2296 } }, { 1500, 2291, { 1600, 2291 } },
        { 1500, 2200, { 1600, 2200 } }, { 1700, 2200, { 1700, 2200 } },
        { 1500, 2160, { 1664, 2160 } }, { 1500, 2157, { 1600, 2157 } },
        { 1500, 2290, { 1600, 2290 } }, { 1500, 2744, { 1664, 2744 } },
        { 1500, 2156, { 1664, 2156 } }, { 1728, 2156, { 1728, 2156 } },
        { 800, 1100, { 1664, 1100 } },
    };
    for (const Case &c : cases)
        EXPECT_EQ(AdjustPageSize(c.width, c.height), c.expected) << c.width << "x" << c.height;
}

TEST(AppendFaxFile, AddsThePagesAndKeepsTheTargetHeader)
{
    TempDir dir;
    const std::string target = dir.path("target.apf"), source = dir.path("source.apf");
    writeCodedApf(target,
                  { markedPage(1728, 40, 1), markedPage(1728, 40, 2), markedPage(1728, 40, 3) },
                  true);
    writeCodedApf(source, { markedPage(1728, 40, 4), markedPage(1728, 40, 5) }, false);
    std::vector<std::uint8_t> header = readFile(target);
    header.resize(kApfFileHeaderSize);
    // The same byte is changed in the expected header and in the file itself, so a header rebuilt
    // from known fields would be noticed.
    header[60] = 0x5A; // a byte no one uses must survive too
    std::vector<std::uint8_t> bytes = readFile(target);
    bytes[60] = 0x5A;
    writeFile(target, bytes);

    // AppendFaxFile changes the target in place, so a copy is needed to compare the first three
    // pages with afterwards.
    const std::string original = dir.path("original.apf");
    writeFile(original, bytes);

    AppendFaxFile(target, source);

    ASSERT_EQ(pageCount(target), 5u);
    std::vector<std::uint8_t> joined = readFile(target);
    joined.resize(kApfFileHeaderSize);
    header[32] = 5; // the page count is the only header change
    EXPECT_EQ(joined, header);
    for (unsigned n = 1; n <= 3; ++n)
        EXPECT_EQ(page(target, n), page(original, n)) << "page " << n;
    // Appended pages follow on from the target's own: pages 4 and 5 are pages 1 and 2 of the
    // source.
    for (unsigned n = 4; n <= 5; ++n)
        EXPECT_EQ(page(target, n), page(source, n - 3)) << "page " << n;
    EXPECT_EQ(page(target, 4).height(), 40) << "a standard page stays standard after fine ones";
}

TEST(AppendFaxFile, MissingFileIsFileNotFound)
{
    TempDir dir;
    const std::string file = dir.path("one.apf");
    writeCodedApf(file, { markedPage(1728, 10, 1) }, true);
    // The missing file is tried once as the source and once as the target. The existing file must
    // still have its one page after both.
    for (const auto &[target, source] :
         { std::pair{ file, dir.path("none.apf") }, std::pair{ dir.path("none.apf"), file } }) {
        try {
            AppendFaxFile(target, source);
            ADD_FAILURE() << "no error";
        } catch (const EInOutError &error) {
            EXPECT_EQ(error.code(), FaxError::FileNotFound);
        }
    }
    EXPECT_EQ(pageCount(file), 1u);
}

TEST(NormalizeFaxFile, GivesEveryPageItsFaxSize)
{
    TempDir dir;
    const std::string source = dir.path("doc.apf"), target = dir.path("out.apf");
    const MonoBitmap tall = markedPage(1728, 2296, 216); // full width: cut to 1664
    const MonoBitmap a4 = markedPage(1728, 2156, 216); // kept
    writeCodedApf(source, { tall, a4 }, true);
    const std::size_t before = scratchFolders();

    ASSERT_TRUE(NormalizeFaxFile(source, target));

    ASSERT_EQ(pageCount(target), 2u);
    const MonoBitmap first = page(target, 1), second = page(target, 2);
    // The comparison stops at column 1662, because the last kept column gets its own check below.
    EXPECT_TRUE(sameTopLeft(first, tall, 1663, 2296));
    // Row 0 is black across the whole source page, so any black left from column 1664 on would
    // show that the cut was missed.
    for (int x = 1664; x < first.width(); ++x)
        ASSERT_FALSE(first.pixel(x, 0) || first.pixel(x, 1)) << "column " << x << " was not cut";
    // Row 2295 has no bar, as 2295 % 4 is 3, so the black pixel expected in this corner is added
    // by the normalizing and is not in the source. The second page has the same at column 1727,
    // row 2155.
    EXPECT_TRUE(first.pixel(1663, 1) == false && first.pixel(1663, 0) && first.pixel(1663, 2295));
    EXPECT_TRUE(sameTopLeft(second, a4, 1727, 2156));
    EXPECT_TRUE(second.pixel(1727, 0) && second.pixel(1727, 2155));
    EXPECT_EQ(scratchFolders(), before) << "page files left behind";
}

TEST(NormalizeFaxFile, MissingSourceIsTrueAndWritesNothing)
{
    TempDir dir;
    // A missing source counts as success with nothing to do, unlike the next test, where a file
    // exists but holds no pages and the result is false.
    EXPECT_TRUE(NormalizeFaxFile(dir.path("none.apf"), dir.path("out.apf")));
    EXPECT_FALSE(fs::exists(dir.path("out.apf")));
}

TEST(NormalizeFaxFile, FileWithoutPagesIsFalseAndLeavesNothing)
{
    TempDir dir;
    writeFile(dir.path("text.apf"), { 'n', 'o', ' ', 'f', 'a', 'x' });
    const std::size_t before = scratchFolders();
    EXPECT_FALSE(NormalizeFaxFile(dir.path("text.apf"), dir.path("out.apf")));
    EXPECT_FALSE(fs::exists(dir.path("out.apf")));
    EXPECT_EQ(scratchFolders(), before);
}

TEST(RemoveStalePageFolders, RemovesOnlyOurFoldersOfEndedProcesses)
{
    TempDir dir;
    const fs::path temp = dir.path("tmp"), elsewhere = dir.path("elsewhere");
    fs::create_directory(temp);
    makePageFolder(elsewhere);
    const pid_t ended = endedProcess();
    ASSERT_GT(ended, 0);
    // Signal 0 only asks whether the process exists. The system may have given the id to a new
    // process, which would make the folder count as in use and the cases below meaningless.
    ASSERT_TRUE(::kill(ended, 0) != 0 && errno == ESRCH) << "pid " << ended << " was reused";
    const std::string endedPid = std::to_string(ended);

    enum Kind { Folder, File, Link };
    struct Case
    {
        std::string name;
        Kind kind;
        bool removed;
    };
    // Adding 2 to the power of 32 gives a number whose low 32 bits are the ended id, so a
    // conversion that drops the high bits would wrongly take the folder for a stale one.
    const Case cases[] = {
        { "vn-pages-" + endedPid + "-123", Folder, true }, // its split was killed
        { "vn-pages-" + std::to_string(::getpid()) + "-123", Folder, false }, // a running split
        { "vn-pages-" + endedPid, Folder, false }, // the older name, which tells no process
        { "vn-pages--" + endedPid + "-123", Folder, false }, // -pid would be a process group
        { "vn-pages-" + std::to_string(ended + (1LL << 32)) + "-123", Folder, false }, // no pid
        { "vn-scratch-" + endedPid + "-123", Folder, false }, // another program's folder
        { "vn-pages-" + endedPid + "-file", File, false },
        { "vn-pages-" + endedPid + "-link", Link, false }, // removing it must not reach its target
    };
    for (const Case &c : cases) {
        const fs::path path = temp / c.name;
        if (c.kind == Folder)
            makePageFolder(path);
        else if (c.kind == File)
            writeFile(path.string(), { 'f' });
        else
            fs::create_directory_symlink(elsewhere, path);
    }

    {
        // The inner block restores TMPDIR before the results are checked. The next line makes sure
        // the switch took effect, so the cleanup cannot run on the real temporary folder.
        TemporaryFolderSwitch inTemp(temp.string());
        ASSERT_EQ(fs::temp_directory_path(), temp);
        RemoveStalePageFolders();
    }

    for (const Case &c : cases) {
        const fs::path path = temp / c.name;
        // symlink_status looks at the link itself, whereas a plain exists would follow it and
        // report on the target.
        EXPECT_EQ(fs::exists(fs::symlink_status(path)), !c.removed) << c.name;
        if (c.kind == Folder && !c.removed) {
            EXPECT_TRUE(fs::exists(path / "TEMP1.apf")) << c.name;
        }
    }
    EXPECT_TRUE(fs::exists(elsewhere / "TEMP1.apf")) << "a link was followed";
}

TEST(RemoveStalePageFolders, LeavesOtherUsersFolders)
{
    TempDir dir;
    const fs::path temp = dir.path("tmp");
    fs::create_directory(temp);
    const pid_t ended = endedProcess();
    ASSERT_GT(ended, 0);
    const fs::path folder = temp / ("vn-pages-" + std::to_string(ended) + "-123");
    makePageFolder(folder);
    // The name alone would qualify this folder for removal, so only its owner can save it. Root
    // could delete it in any case, which means that its survival shows the owner was checked.
    if (::chown(folder.c_str(), ::geteuid() + 1, ::getegid()) != 0)
        GTEST_SKIP() << "only root can give a folder to another user";

    {
        TemporaryFolderSwitch inTemp(temp.string());
        RemoveStalePageFolders();
    }

    EXPECT_TRUE(fs::exists(folder / "TEMP1.apf"));
}
