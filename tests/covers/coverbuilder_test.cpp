// The cover builder drawing hand-made templates: every element kind, the importance line, data
// fields, fills, line directions, message blocks, damaged and missing files, and the written
// page as netpbm decodes it.
#include "coverpages.h"

#include "faxerrors.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace covertest;
using faxtest::TempDir;

namespace {

constexpr int Offset = 98; // templates place elements this far into the page

// Starts from a text element so that the fields not set here have usable values. The kinds used in
// these tests are 2 for shapes, 3 for lines, 4 for the importance line, 5 for data fields and 6
// for the message block.
CoverElement element(int kind, int left, int top, int width, int height)
{
    CoverElement e = textElement(left, top, "");
    e.Kind = kind;
    e.Width = width;
    e.Height = height;
    return e;
}

// Fill 0 leaves the inside alone, 1 paints it white and 2 black. Other fill values depend on what
// was drawn before, as the fill cases show.
CoverElement shape(int shapeKind, int fill, int left, int top, int width, int height, int pen = 1)
{
    CoverElement e = element(2, left, top, width, height);
    e.Shape = shapeKind;
    e.Fill = fill;
    e.PenWidth = pen;
    return e;
}

// Directions 0 and 1 draw the top and the left edge of the box, 2 the diagonal rising to the right
// and 3 the falling one.
CoverElement line(int direction, int left, int top, int width, int height, int pen = 1)
{
    CoverElement e = element(3, left, top, width, height);
    e.LineDirection = direction;
    e.PenWidth = pen;
    return e;
}

// Must match the builder's own line to the blank, since the test lays one over the other. The five
// opening brackets also serve to find the items.
const std::string Importance = "[  ]Urgent     [  ]For Review     [  ]Please Comment     "
                               "[  ]Please Reply     [  ]Please Recycle";

// Column ranges where `with` has black that `without` has not, split at gaps over 8 pixels.
std::vector<std::pair<int, int>> addedColumns(const MonoBitmap &with, const MonoBitmap &without)
{
    // Pairs of first and last column, both inclusive, from left to right.
    std::vector<std::pair<int, int>> groups;
    for (int x = 0; x < with.width(); ++x) {
        bool added = false;
        for (int y = 0; y < with.height() && !added; ++y)
            added = with.pixel(x, y) && !without.pixel(x, y);
        if (!added)
            continue;
        // After a group that ends at column 100, column 108 still extends it and column 109 begins
        // a new one. This keeps the strokes of one X together.
        if (!groups.empty() && x - groups.back().second <= 8)
            groups.back().second = x;
        else
            groups.emplace_back(x, x);
    }
    return groups;
}

// Ranges for blackPixels leave out their right and bottom end, so x to x + 1 is a single column.
// The result is -1 for a page without black.
int rightmostBlackColumn(const MonoBitmap &page)
{
    for (int x = page.width() - 1; x >= 0; --x)
        if (blackPixels(page, x, 0, x + 1, page.height()))
            return x;
    return -1;
}

// Gives -1 when the row is white throughout.
int firstBlackInRow(const MonoBitmap &page, int y)
{
    for (int x = 0; x < page.width(); ++x)
        if (page.pixel(x, y))
            return x;
    return -1;
}

} // namespace

TEST(CoverImportanceLine, NoFlagDrawsNothingAndEachXFollowsItsBracket)
{
    TempDir dir;
    // Without a flag the whole line is missing, not just the marks, so the page stays empty.
    const CoverElement importance = element(4, 0, 100, 0, 0);
    EXPECT_TRUE(isBlank(render(dir, { importance })));

    // The same words at the same place and size, drawn as ordinary text. Whatever black the
    // importance element adds to this must be its marks.
    const MonoBitmap lineOnly = render(dir, { textElement(0, 100, Importance, 12) });
    // Right edge of the opening bracket of item n, measured on the rendered font.
    auto bracketEdge = [&](int item) {
        // npos + 1 wraps round to 0, so the first search begins at the start of the text. For item
        // 1 the second bracket is at index 15, and the first 16 characters are drawn; the last
        // black column is then the edge of that bracket.
        std::size_t at = std::string::npos;
        for (int i = 0; i <= item; ++i)
            at = Importance.find('[', at + 1);
        return rightmostBlackColumn(
                render(dir, { textElement(0, 100, Importance.substr(0, at + 1), 12) }));
    };

    struct Case
    {
        const char *what;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*set)(TCoverValues &);
        std::vector<int> items;
    };
    const Case cases[] = {
        { "Urgent", [](TCoverValues &v) { v.Urgent = true; }, { 0 } },
        { "For Review", [](TCoverValues &v) { v.ForReview = true; }, { 1 } },
        { "Please Comment", [](TCoverValues &v) { v.PleaseComment = true; }, { 2 } },
        { "Please Reply", [](TCoverValues &v) { v.PleaseReply = true; }, { 3 } },
        { "Please Recycle", [](TCoverValues &v) { v.PleaseRecycle = true; }, { 4 } },
        { "Urgent and Please Reply",
          [](TCoverValues &v) {
              v.Urgent = true;
              v.PleaseReply = true;
          },
          { 0, 3 } },
    };
    for (const Case &c : cases) {
        TCoverValues values = sampleValues();
        c.set(values);
        CoverElement e = importance;
        // Has to be the size used for lineOnly and in bracketEdge, or the letters would not
        // coincide.
        e.FontSize = 12;
        const MonoBitmap page = render(dir, { e }, values);
        // The line itself is drawn in full under the marks.
        for (std::size_t i = 0; i < page.bits().size(); ++i)
            ASSERT_EQ(page.bits()[i] & lineOnly.bits()[i], lineOnly.bits()[i]) << c.what;
        const auto marks = addedColumns(page, lineOnly);
        // Stops the test on a different count, because the loop below uses one index for both
        // lists. Items are listed in ascending order to match the marks from left to right.
        ASSERT_EQ(marks.size(), c.items.size()) << c.what;
        for (std::size_t i = 0; i < marks.size(); ++i) {
            const int edge = bracketEdge(c.items[i]);
            // The mark must begin to the right of its bracket and no more than 12 pixels away,
            // which places it in the gap of its own item.
            EXPECT_GT(marks[i].first, edge) << c.what;
            EXPECT_LE(marks[i].first, edge + 12) << c.what;
        }
    }
}

TEST(CoverDataField, LowByteOfFieldIndexSelectsTheValue)
{
    TempDir dir;
    const TCoverValues values = sampleValues();
    struct Case
    {
        int fieldIndex;
        QString shown;
    };
    // The low byte of 265 is 9 and that of -1 is 255. Both lie outside the fields 0 to 8, so the
    // element's own text is shown. 256 gives 0, the date, and 264 gives 8, the sender's voice
    // number.
    std::vector<Case> cases = { { 9, "own text" },    { 265, "own text" },
                                { 255, "own text" },  { -1, "own text" },
                                { 256, values.Date }, { 264, values.SenderVoice } };
    for (int i = 0; i <= 8; ++i)
        cases.push_back({ i, values.field(i) });
    for (const Case &c : cases) {
        CoverElement field = textElement(40, 60, "own text");
        field.Kind = 5;
        field.FieldIndex = c.fieldIndex;
        // The expected page draws the value as ordinary text at the same spot, so nothing about
        // the font has to be known here.
        EXPECT_EQ(render(dir, { field }, values),
                  render(dir, { textElement(40, 60, c.shown.toStdString()) }, values))
                << "FieldIndex " << c.fieldIndex;
    }
    // The lookup itself gives an empty string outside its range. Showing the element's own text
    // instead is up to the builder.
    EXPECT_TRUE(values.field(9).isEmpty());
    EXPECT_TRUE(values.field(-1).isEmpty());
}

TEST(CoverShapes, OutlinesAndFills)
{
    TempDir dir;
    // Box of the shape under test: page pixels (398, 398) to (598, 498).
    const CoverElement blackBlock = shape(0, 2, 300, 300, 200, 100);
    const int x1 = 300 + Offset, y1 = 300 + Offset, x2 = x1 + 200, y2 = y1 + 100;
    // Leaves a margin of 20 pixels on each side, so the outline is not counted as fill.
    auto inside = [&](const MonoBitmap &page) {
        return blackPixels(page, x1 + 20, y1 + 20, x2 - 20, y2 - 20);
    };
    // 160 x 60 = 9600 pixels, the count for a completely black inside.
    const int insideArea = (200 - 40) * (100 - 40);
    struct Case
    {
        const char *what;
        std::vector<CoverElement> elements;
        int insideBlack;
    };
    // Elements are painted in list order, and an unknown fill uses whatever state the element
    // before left behind. After a black shape that is black, but a text element in between leaves
    // it transparent. Reordering a template can therefore change how such a shape looks.
    const Case cases[] = {
        { "solid black", { blackBlock }, insideArea },
        { "solid white over black", { blackBlock, shape(0, 1, 300, 300, 200, 100) }, 0 },
        { "no fill over black", { blackBlock, shape(0, 0, 300, 300, 200, 100) }, insideArea },
        { "unknown fill keeps the black of the shape before",
          { shape(0, 2, 1000, 1000, 10, 10), shape(1, 7, 300, 300, 200, 100) },
          insideArea },
        { "unknown fill after text keeps its transparency",
          { shape(0, 2, 1000, 1000, 10, 10), textElement(0, 0, "T"),
            shape(1, 7, 300, 300, 200, 100) },
          0 },
    };
    for (const Case &c : cases)
        EXPECT_EQ(inside(render(dir, c.elements)), c.insideBlack) << c.what;

    // Shape kinds by their corner and the middle of their left edge.
    struct ShapeCase
    {
        int shape;
        bool cornerBlack, edgeBlack;
    };
    for (const ShapeCase &c : { ShapeCase{ 0, true, true }, ShapeCase{ 1, true, true },
                                ShapeCase{ 2, false, true }, ShapeCase{ 3, false, true },
                                ShapeCase{ 4, false, true }, ShapeCase{ 5, false, true } }) {
        CoverElement e = shape(c.shape, 0, 300, 300, 200, 100, 3);
        // A tenth of the longer side, 200, makes corners 20 pixels in size. That is enough to
        // leave the 2 x 2 patch at the corner of the box white for the rounded kinds.
        e.RoundPercent = 10;
        const MonoBitmap page = render(dir, { e });
        EXPECT_EQ(blackPixels(page, x1, y1, x1 + 2, y1 + 2) > 0, c.cornerBlack) << c.shape;
        EXPECT_EQ(blackPixels(page, x1 - 2, (y1 + y2) / 2, x1 + 3, (y1 + y2) / 2 + 1) > 0,
                  c.edgeBlack)
                << c.shape;
    }
    // Inside the corner of the bounding box an ellipse leaves more white than a rounded one.
    CoverElement rounded = shape(2, 0, 300, 300, 200, 100, 3);
    rounded.RoundPercent = 10;
    EXPECT_GT(blackPixels(render(dir, { rounded }), x1, y1, x1 + 30, y1 + 30),
              blackPixels(render(dir, { shape(4, 0, 300, 300, 200, 100, 3) }), x1, y1, x1 + 30,
                          y1 + 30));
    // An unknown shape kind is skipped, even with black as its fill.
    EXPECT_TRUE(isBlank(render(dir, { shape(6, 2, 300, 300, 200, 100) })));
}

TEST(CoverShapes, RoundedCornerSizeIsAShareOfTheLongerSide)
{
    // The percentage applies to the longer side whichever way the box lies, so both orders give
    // 25. For 333 and 3 percent the result is 9.99, cut to 9.
    EXPECT_EQ(CoverCornerSize(100, 40, 25), 25);
    EXPECT_EQ(CoverCornerSize(40, 100, 25), 25);
    EXPECT_EQ(CoverCornerSize(100, 40, 50), 50);
    EXPECT_EQ(CoverCornerSize(333, 10, 3), 9); // 9.99 is cut, not rounded

    // On the page: the top edge of a 100 x 40 box leaves the corner ellipse; a corner twice as
    // big starts it about twice as far in.
    TempDir dir;
    // Gives how far from the left edge of the box the first black pixel of its top row lies: 0 for
    // a square corner, more for a larger one.
    auto topEdgeStart = [&](int percent) {
        CoverElement e = shape(3, 0, 100, 100, 100, 40);
        e.RoundPercent = percent;
        return firstBlackInRow(render(dir, { e }), 100 + Offset) - (100 + Offset);
    };
    const int small = topEdgeStart(25), big = topEdgeStart(50);
    // The corner size is the full width of the corner ellipse, so the curve leaves the top edge
    // within half of it. The range runs from a quarter to a half: 6 to 12 pixels for 25 percent
    // and 12 to 25 for 50.
    EXPECT_GE(small, 25 / 4);
    EXPECT_LE(small, 25 / 2);
    EXPECT_GE(big, 50 / 4);
    EXPECT_LE(big, 50 / 2);
    EXPECT_GE(big - small, 6);
    // With 0 percent the rounded shape has square corners.
    EXPECT_EQ(topEdgeStart(0), 0);
}

TEST(CoverLines, DirectionsAndPenWidth)
{
    TempDir dir;
    // Box (598, 598) to (798, 698).
    const int x1 = 500 + Offset, y1 = 500 + Offset, x2 = x1 + 200, y2 = y1 + 100;
    // Points where the line must pass, and points that must stay white because another direction
    // would pass there.
    struct Case
    {
        int direction;
        std::vector<std::pair<int, int>> black, white;
    };
    // The box is twice as wide as high, so a diagonal moves 25 rows in 50 columns. The rising one
    // passes (x1 + 50, y2 - 25), the falling one (x1 + 50, y1 + 25).
    const Case cases[] = {
        { 0, { { x1 + 100, y1 } }, { { x1 + 100, y2 }, { x1 + 50, y1 + 25 } } },
        { 1, { { x1, y1 + 50 } }, { { x2, y1 + 50 }, { x1 + 50, y1 } } },
        { 2, { { x1 + 50, y2 - 25 }, { x2 - 50, y1 + 25 } }, { { x1 + 50, y1 + 25 } } },
        { 3, { { x1 + 50, y1 + 25 }, { x2 - 50, y2 - 25 } }, { { x1 + 50, y2 - 25 } } },
    };
    for (const Case &c : cases) {
        const MonoBitmap page = render(dir, { line(c.direction, 500, 500, 200, 100) });
        // Looks at 3 x 3 pixels around the point, so a line that is one pixel off still counts.
        for (auto [x, y] : c.black)
            EXPECT_GT(blackPixels(page, x - 1, y - 1, x + 2, y + 2), 0) << c.direction;
        for (auto [x, y] : c.white)
            EXPECT_EQ(blackPixels(page, x - 1, y - 1, x + 2, y + 2), 0) << c.direction;
    }
    // A direction without a meaning draws nothing and raises no error.
    EXPECT_TRUE(isBlank(render(dir, { line(4, 500, 500, 200, 100) })));
    // A box of height 0 still shows its top edge. Counting one column over the full page height
    // gives the thickness of the pen, 6 pixels.
    const MonoBitmap thick = render(dir, { line(0, 500, 500, 200, 0, 6) });
    EXPECT_EQ(blackPixels(thick, x1 + 100, 0, x1 + 101, 2156), 6);
}

TEST(CoverMessageBlock, WrapsAtWordsAndStaysInsideItsRectangle)
{
    TempDir dir;
    // The block has no words of its own: it shows the message lines that are handed to render.
    CoverElement block = element(6, 100, 100, 400, 100);
    block.FontSize = 12;
    const int x1 = 100 + Offset, y1 = 100 + Offset, x2 = x1 + 400, y2 = y1 + 100;
    const QStringList message = {
        QStringLiteral("These words run on far longer than one line of the block can hold, so "
                       "they wrap onto the next lines and are cut at the bottom edge of the block"),
        QStringLiteral("Second line"),
    };
    const MonoBitmap page = render(dir, { block }, sampleValues(), message);
    const int all = blackPixels(page, 0, 0, page.width(), page.height());
    // Needed before the next check, which a blank page would pass with 0 equal to 0.
    EXPECT_GT(all, 0);
    // The count inside the rectangle equals the count on the whole page, so no ink lies outside.
    EXPECT_EQ(blackPixels(page, x1, y1, x2, y2), all) << "ink outside the rectangle";
    // Wrapped, not cut at the right edge: the block's lower half holds text too.
    EXPECT_GT(blackPixels(page, x1, y1 + 50, x2, y2), 0);

    // The lines as they are, without a block: the first line runs far past the right edge.
    const MonoBitmap unwrapped =
            render(dir, { textElement(100, 100, message[0].toStdString(), 12) });
    EXPECT_GT(blackPixels(unwrapped, x2, y1, page.width(), y2), 0);

    // A block with no room draws nothing.
    block.Width = 0;
    // A width of 0 must end in an empty page, not in an endless attempt to wrap the words.
    EXPECT_TRUE(isBlank(render(dir, { block }, sampleValues(), message)));
}

TEST(CoverTemplateFile, CutOrMissingFiles)
{
    TempDir dir;
    const std::vector<CoverElement> elements = { textElement(0, 0, "First"),
                                                 shape(0, 2, 100, 200, 300, 50),
                                                 textElement(0, 400, "Third") };
    const std::vector<std::uint8_t> whole = WriteCoverElements(elements);
    // The length of a file with just the first two elements, used as the place where the third one
    // begins.
    const std::size_t twoElements = WriteCoverElements({ elements[0], elements[1] }).size();
    const std::string cutFile = dir.path("cut.fct");
    // The cut lies halfway between that place and the end, so the third element is begun but not
    // complete.
    faxtest::writeFile(cutFile,
                       { whole.begin(), whole.begin() + (twoElements + whole.size()) / 2 });

    const MonoBitmap cut = renderFile(QString::fromStdString(cutFile));
    // The unfinished element is dropped and those before it are drawn. The second comparison shows
    // that the third would have been visible, so the first cannot succeed by accident.
    EXPECT_EQ(cut, render(dir, { elements[0], elements[1] }));
    EXPECT_NE(cut, render(dir, elements));

    // A missing template counts as an empty one: the page is blank and no exception is thrown.
    // MakeCoverFax still writes a readable fax with one page and returns its name.
    EXPECT_TRUE(isBlank(renderFile(QString::fromStdString(dir.path("missing.fct")))));
    const QString apf = QString::fromStdString(dir.path("COV00000.APF"));
    EXPECT_EQ(
            MakeCoverFax(apf, QString::fromStdString(dir.path("missing.fct")), sampleValues(), {}),
            apf);
    EXPECT_TRUE(isBlank(decodeOnlyPage(dir, apf.toStdString())));
}

// A template with every element kind, written as a fax and read back by an independent decoder:
// the fax holds the drawn page, and the same input gives the same file every time.
TEST(CoverFax, WrittenPageDecodesToTheDrawnPage)
{
    TempDir dir;
    CoverElement importance = element(4, 0, 500, 0, 0);
    importance.Bold = true;
    CoverElement field = textElement(0, 300, "");
    field.Kind = 5;
    // Index 3 lies in the range 0 to 8, so the value from the cover data appears and not the
    // element's own empty text.
    field.FieldIndex = 3;
    CoverElement message = element(6, 0, 600, 1400, 400);
    CoverElement styled = textElement(600, 0, "Italic underlined", 20);
    styled.Italic = true;
    styled.Underline = true;
    CoverElement rounded = shape(3, 0, 0, 1100, 1500, 300, 4);
    rounded.RoundPercent = 10;
    // The last text is given as ISO 8859-1 bytes, with \xfc for ü and \xa3 for £. Its literal is
    // split after \xfc because b and e are hexadecimal digits and would otherwise be read as part
    // of the escape.
    const std::vector<CoverElement> elements = {
        textElement(0, 0, "FAX", 40),
        styled,
        shape(0, 2, 0, 200, 1500, 20),
        field,
        importance,
        message,
        rounded,
        shape(4, 1, 200, 1150, 300, 200, 2),
        line(0, 0, 1500, 1500, 0, 3),
        line(1, 1500, 1500, 0, 300),
        line(2, 0, 1600, 700, 300),
        line(3, 800, 1600, 700, 300),
        textElement(1, 2000,
                    "Rechnung \xfc"
                    "ber 50 \xa3",
                    10),
    };
    TCoverValues values = sampleValues();
    // Two marks, the first and the last item, so both ends of the importance line are drawn.
    values.Urgent = values.PleaseRecycle = true;
    // The empty string in the middle is a blank line of the message.
    const QStringList lines = { QStringLiteral("Hello"), QString(), QStringLiteral("Bye") };
    const std::string fct = dir.path("every.fct");
    faxtest::writeFile(fct, WriteCoverElements(elements));

    const QString first = QString::fromStdString(dir.path("first.apf"));
    const QString second = QString::fromStdString(dir.path("second.apf"));
    MakeCoverFax(first, QString::fromStdString(fct), values, lines);
    MakeCoverFax(second, QString::fromStdString(fct), values, lines);

    const MonoBitmap drawn = renderFile(QString::fromStdString(fct), values, lines);
    const MonoBitmap decoded = decodeOnlyPage(dir, first.toStdString());
    // The sizes are checked first and end the test if they differ, since comparing the pixels
    // would then say little.
    ASSERT_EQ(decoded.width(), CoverPageWidth);
    ASSERT_EQ(decoded.height(), CoverPageHeight);
    // The drawing passes through asFaxed first, so the decoded page is held against that form of
    // it and not against the raw drawing.
    EXPECT_EQ(decoded, asFaxed(drawn));
    // Two blank pages would be equal as well. The black bar of 1500 x 20 gives 30000 pixels by
    // itself, so passing 50000 needs other elements too.
    EXPECT_GT(blackPixels(decoded, 0, 0, CoverPageWidth, CoverPageHeight), 50000);
    // Compares the coded data of page 1 in both files, not the files as a whole.
    EXPECT_EQ(faxtest::pageCode(first.toStdString(), 1),
              faxtest::pageCode(second.toStdString(), 1));
}

TEST(CoverFax, SaveCoverBitmapNamesAndErrors)
{
    TempDir dir;
    const QImage page = NewCoverPage();
    EXPECT_EQ(page.size(), QSize(1728, 2156));
    EXPECT_THROW(SaveCoverBitmap(QString(), page), EBadArgument);
    const QString bare = QString::fromStdString(dir.path("COV00001"));
    // A name without an extension gets ".APF". The returned name is the one that exists on disk,
    // so callers must go on with it and not with what they passed in.
    EXPECT_EQ(SaveCoverBitmap(bare, page), bare + ".APF");
    EXPECT_TRUE(QFile::exists(bare + ".APF"));
    // A file that cannot be created is reported by an exception, unlike a missing template, which
    // just gives a blank page.
    EXPECT_THROW(SaveCoverBitmap(QString::fromStdString(dir.path("no/such/folder/x.apf")), page),
                 EFaxError);
    // An existing file is overwritten.
    const QString existing = QString::fromStdString(dir.path("old.apf"));
    // The old file is filled with 100000 bytes that are not zero. If the new fax were written over
    // its start without emptying it, the rest would remain behind the page.
    faxtest::writeFile(existing.toStdString(), std::vector<std::uint8_t>(100000, 0xAA));
    SaveCoverBitmap(existing, page);
    EXPECT_TRUE(isBlank(decodeOnlyPage(dir, existing.toStdString())));
}
