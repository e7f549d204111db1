#include "app/sendcommand.h"
#include "app/sendfaxform.h"
#include "faxtestutil.h"
#include "tests/app/faxwindowfixture.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

namespace {

// What the send window saw of the prepared file; the window closes again at once.
struct SendWindowSeen
{
    bool opened = false;
    bool fileThere = false;
};
SendWindowSeen g_seen;

void watchSendWindow(TSendFaxForm &form)
{
    g_seen.opened = true;
    g_seen.fileThere = QFileInfo::exists(form.FaxFileName);
    QTimer::singleShot(0, &form, [&form] { form.CloseButtonClick(); });
}

class SendCommandTest : public FaxWindowTest
{
protected:
    void SetUp() override
    {
        FaxWindowTest::SetUp();
        g_seen = {};
        SetSendFormWatcher(watchSendWindow);
    }
    void TearDown() override
    {
        SetSendFormWatcher(nullptr);
        FaxWindowTest::TearDown();
    }
    // The temporary files of the home folder that sending and viewing make.
    static QStringList workFiles()
    {
        return QDir(HomeFolder()).entryList({ QStringLiteral("FAX*.APF") }, QDir::Files);
    }
};

} // namespace

// The file to send is prepared while the window paints on; a window closed meanwhile sends
// nothing and keeps no temporary file, one left open gets the send window with the file.
TEST_F(SendCommandTest, PreparingTheFaxLeavesNoFileBehindWhateverTheWindowDoes)
{
    std::vector<MonoBitmap> pages;
    for (unsigned p = 0; p < 20; ++p)
        pages.push_back(faxtest::textLikePage(1728, 2200, p));
    faxtest::writeCodedApf((SendFolder() + QStringLiteral("DOC.APF")).toStdString(), pages, true);
    QVariantMap values = OutgoingFax("Report", "Alice");
    values["FAXDOC"] = "DOC.APF";
    AddRecord(TableId::Outgoing, values);

    const struct
    {
        const char *name;
        bool closeWhilePreparing;
    } cases[] = { { "window left open", false }, { "window closed while preparing", true } };
    for (const auto &c : cases) {
        g_seen = {};
        open();
        if (c.closeWhilePreparing)
            QTimer::singleShot(0, window.get(), [this] { window->close(); });
        SendButtonClick(*window);
        EXPECT_EQ(g_seen.opened, !c.closeWhilePreparing) << c.name;
        EXPECT_EQ(g_seen.fileThere, !c.closeWhilePreparing) << c.name;
        EXPECT_EQ(workFiles(), QStringList()) << c.name;
        EXPECT_TRUE(QFileInfo::exists(SendFolder() + QStringLiteral("DOC.APF"))) << c.name;
        window.reset();
    }
}
