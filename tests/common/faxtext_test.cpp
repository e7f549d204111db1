#include "common/faxtext.h"
#include "tests/support/typetext.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// A window with one guarded edit and one plain edit to move the focus to.
struct GuardedForm
{
    GuardedForm()
    {
        auto *layout = new QVBoxLayout(&window);
        edit = new QLineEdit(&window);
        edit->setMaxLength(35);
        layout->addWidget(GuardFaxText(edit));
        other = new QLineEdit(&window);
        layout->addWidget(other);
        window.show();
        QApplication::setActiveWindow(&window);
        edit->setFocus();
    }
    bool hintShown() const { return !FaxTextHint(edit)->isHidden(); }
    QString hint() const { return FaxTextHint(edit)->text(); }

    QWidget window;
    QLineEdit *edit;
    QLineEdit *other;
};

} // namespace

TEST(FaxText, TheFirstCharacterOutsideWesternEuropeanLettersIsFound)
{
    const struct
    {
        QString text;
        QString first;
    } cases[] = {
        { "", "" },           { "Müller & Søn, Cañon ÿ", "" },
        { "Łódź", "Ł" },      { "Zoë Żak", "Ż" },
        { "東京 Ltd", "東" }, { "a😀b", "😀" }, // a character outside the basic plane, whole
        { "Price 5€", "€" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(FirstUnstorableCharacter(c.text), c.first) << c.text.toStdString();
    EXPECT_EQ(UnstorableCharacterHint("Ł"),
              "Faxes can only carry Western European letters; Ł cannot be stored");
}

TEST(FaxText, TypedCharactersThatCannotBeStoredAreRefusedAndTheHintSaysWhich)
{
    const struct
    {
        QString typed;
        QString kept;
        QString refused; // the last character refused; empty when all were taken
    } cases[] = {
        { "Müller & Søn", "Müller & Søn", "" },
        { "Łukasz", "ukasz", "Ł" },
        { "Tōkyō", "Tky", "ō" },
        { "東京", "", "京" },
    };
    for (const auto &c : cases) {
        GuardedForm form;
        TypeText(form.edit, c.typed);
        EXPECT_EQ(form.edit->text(), c.kept) << c.typed.toStdString();
        EXPECT_EQ(form.hintShown(), !c.refused.isEmpty()) << c.typed.toStdString();
        if (!c.refused.isEmpty()) {
            EXPECT_EQ(form.hint(), UnstorableCharacterHint(c.refused));
        }
    }
}

TEST(FaxText, APasteWithSuchACharacterIsRefusedWholeAndTheTextStaysAsItWas)
{
    for (const QString &pasted :
         { QString("Łódź Sp. z o.o."), QString("株式会社"), QString("Ann 😀") }) {
        GuardedForm form;
        QTest::keyClicks(form.edit, "Ann ");
        QApplication::clipboard()->setText(pasted);
        form.edit->paste();
        EXPECT_EQ(form.edit->text(), "Ann ") << pasted.toStdString();
        EXPECT_EQ(form.hint(), UnstorableCharacterHint(FirstUnstorableCharacter(pasted)));
        EXPECT_TRUE(form.hintShown());
    }
    GuardedForm form;
    QApplication::clipboard()->setText("Cañon Ltd");
    form.edit->paste();
    EXPECT_EQ(form.edit->text(), "Cañon Ltd");
    EXPECT_FALSE(form.hintShown());
}

TEST(FaxText, TheHintStaysWhileTheUserWorksInTheFieldAndGoesWhenTheFocusLeaves)
{
    GuardedForm form;
    TypeText(form.edit, "Łukasz");
    EXPECT_TRUE(form.hintShown()); // the letters after the refusal do not hide it
    form.other->setFocus();
    EXPECT_FALSE(form.hintShown());
}

TEST(FaxText, TextFromElsewhereIsNeverChangedAndItsHintStaysUntilItIsFixed)
{
    GuardedForm form;
    form.edit->setText("Łukasz"); // as a settings file may hold it
    EXPECT_EQ(form.edit->text(), "Łukasz");
    EXPECT_TRUE(form.hintShown());
    form.other->setFocus();
    EXPECT_TRUE(form.hintShown());

    form.edit->setFocus();
    form.edit->setCursorPosition(1);
    QTest::keyClick(form.edit, Qt::Key_Backspace);
    QTest::keyClicks(form.edit, "L");
    EXPECT_EQ(form.edit->text(), "Lukasz");
    form.other->setFocus();
    EXPECT_FALSE(form.hintShown());
}
