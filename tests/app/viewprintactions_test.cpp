// The print and save commands of the fax view window, driven through their actions offscreen,
// with the printer writing PDF files that poppler reads back.
#include "app/view/viewprintactions.h"
#include "faxprinterstatus.h"
#include "faxtestutil.h"
#include "modalhelper.h"

#include <QAction>
#include <QPrintDialog>
#include <QMainWindow>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

using namespace faxtest;

namespace {

// Returns the page count line of pdfinfo, such as "Pages:           3", cut before the line end.
// When there is no such line the whole output comes back, error messages included, so a failed
// comparison shows the reason.
std::string pdfPages(const std::string &pdf)
{
    const std::string info = commandOutput("pdfinfo " + pdf + " 2>&1");
    const std::size_t at = info.find("Pages:");
    return at == std::string::npos ? info : info.substr(at, info.find('\n', at) - at);
}

// Stands in for the view window around the actions. They ask for the file and the page through the
// two functions, so a test can change both fields after construction. The actions are declared
// last because they are built on the window and are to be destroyed before it.
struct ViewWindow
{
    explicit ViewWindow(const std::string &pdf)
        : actions(
                &window, [this] { return file; }, [this] { return page; })
    {
        // Output to a PDF file needs no real printer and can be read back by the tests.
        QPrinter &printer = actions.FaxPrinter().Printer();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
    }
    QMainWindow window;
    QString file;
    int page = 1;
    ViewPrintActions actions;
};

} // namespace

TEST(ViewPrintActions, PrintItemsNeedAPrinter)
{
    TempDir dir;
    ViewWindow view(dir.path("out.pdf"));
    ViewPrintActions &a = view.actions;
    EXPECT_EQ(a.PrintAction()->text(), QStringLiteral("Print"));
    EXPECT_EQ(a.PrintCurrentPageAction()->text(), QStringLiteral("Print current page"));
    EXPECT_EQ(a.PrinterSetupAction()->text(), QStringLiteral("Printer setup"));
    EXPECT_EQ(a.SaveAsPdfAction()->text(), QStringLiteral("Save as &PDF..."));
    EXPECT_EQ(a.SaveAsTiffAction()->text(), QStringLiteral("Save as &TIFF..."));
    EXPECT_EQ(a.FaxPrinter().Caption(), QStringLiteral("VN Fax Printer"));
    EXPECT_EQ(a.FaxPrinter().FaxFooter.Caption, QStringLiteral("Page: $P of $N"));
    // Compared as base class pointers, since the base part of an object may lie at another address
    // than the object itself.
    EXPECT_EQ(a.FaxPrinter().StatusDisplay(),
              static_cast<TVfAbstractFaxPrinterStatus *>(&a.PrinterStatus()));

    // Off comes first, so the second case also proves that the items can be enabled again.
    const struct
    {
        bool printer;
        bool print, setup, currentPage;
    } cases[] = { { false, false, false, false }, { true, true, true, true } };
    for (const auto &c : cases) {
        a.SetPrinterAvailable(c.printer);
        EXPECT_EQ(a.PrintAction()->isEnabled(), c.print) << c.printer;
        EXPECT_EQ(a.PrinterSetupAction()->isEnabled(), c.setup) << c.printer;
        EXPECT_EQ(a.PrintCurrentPageAction()->isEnabled(), c.currentPage) << c.printer;
    }
}

TEST(ViewPrintActions, PrintsTheCurrentPageOrAllWithTheTitleInTheHeader)
{
    TempDir dir;
    writeCodedApf(
            dir.path("fax.apf"),
            { textLikePage(1728, 300, 1), textLikePage(1728, 300, 2), textLikePage(1728, 300, 3) },
            false);
    ViewWindow view(dir.path("out.pdf"));
    // A disabled action ignores trigger, and the check without a file would then pass without
    // testing anything.
    view.actions.SetPrinterAvailable(true);

    // No file loaded: nothing happens.
    view.actions.PrintCurrentPageAction()->trigger();
    EXPECT_FALSE(std::filesystem::exists(dir.path("out.pdf")));

    view.file = QString::fromStdString(dir.path("fax.apf"));
    view.page = 2;
    view.actions.SetTitle(QStringLiteral("To: ACME ,   Subject: Offer"));
    view.actions.PrintCurrentPageAction()->trigger();
    EXPECT_EQ(pdfPages(dir.path("out.pdf")), "Pages:           1");
    const std::string text = commandOutput("pdftotext " + dir.path("out.pdf") + " -");
    // The title has three spaces after the comma; the text read back from the PDF has one.
    EXPECT_NE(text.find("To: ACME , Subject: Offer"), std::string::npos) << text;
    // The footer "Page: $P of $N" counts within the fax, so it says 2 of 3 although the PDF holds
    // a single page.
    EXPECT_NE(text.find("Page: 2 of 3"), std::string::npos) << text;

    // Print asks with the print dialog first; its page range is what gets printed.
    EXPECT_EQ(view.actions.PrintAction()->shortcut(), QKeySequence(QKeySequence::Print));
    bool asked = false;
    // Set up before the trigger, because the dialog blocks until it is answered. It is accepted
    // unchanged, which prints all three pages.
    WhenModal<QPrintDialog>([&](QPrintDialog *dialog) {
        asked = true;
        dialog->accept();
    });
    view.actions.PrintAction()->trigger();
    EXPECT_TRUE(asked);
    // Both prints go to the same file, so the change from 1 page to 3 shows that it was written
    // anew.
    EXPECT_EQ(pdfPages(dir.path("out.pdf")), "Pages:           3");
}

TEST(ViewPrintActions, SavesAsPdfAndTiffAndTellsWhatWentWrong)
{
    TempDir dir;
    writeCodedApf(dir.path("fax.apf"), { textLikePage(1728, 200, 1), textLikePage(1728, 200, 2) },
                  true);
    ViewWindow view(dir.path("out.pdf"));
    view.file = QString::fromStdString(dir.path("fax.apf"));
    // SaveAs takes the target name directly, so no file dialog has to be answered.
    ASSERT_TRUE(
            view.actions.SaveAs(QString::fromStdString(dir.path("fax.pdf")), FaxExportFormat::Pdf));
    EXPECT_EQ(pdfPages(dir.path("fax.pdf")), "Pages:           2");
    ASSERT_TRUE(view.actions.SaveAs(QString::fromStdString(dir.path("fax.tif")),
                                    FaxExportFormat::Tiff));
    // The TIFF page number tag counts from 0, so 1-2 is the second page of two; finding it shows
    // that the last page was written.
    EXPECT_NE(commandOutput("tiffinfo " + dir.path("fax.tif")).find("Page Number: 1-2"),
              std::string::npos);

    // The folder "none" is never made, so the first target can't be created. The second is the fax
    // being saved, which must be refused before anything is written to it.
    const struct
    {
        std::string target;
        const char *told;
    } failures[] = {
        { dir.path("none/fax.pdf"), "could not be written: File not found" },
        { dir.path("fax.apf"), "is the fax file itself" },
    };
    for (const auto &f : failures) {
        SCOPED_TRACE(f.target);
        auto box = AnswerNextBox();
        EXPECT_FALSE(view.actions.SaveAs(QString::fromStdString(f.target), FaxExportFormat::Pdf));
        // The text below means something only if a box came up, so the test stops here without
        // one.
        ASSERT_TRUE(box->shown);
        EXPECT_TRUE(box->text.contains(QLatin1String(f.told))) << box->text.toStdString();
    }
    EXPECT_EQ(readFile(dir.path("fax.apf")).size(),
              std::filesystem::file_size(dir.path("fax.apf")));
    EXPECT_TRUE(std::filesystem::exists(dir.path("fax.apf")));
}
