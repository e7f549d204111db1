/*
 * Checks how text is reduced to what ISO 8859-1 can hold before it goes into a fax, and how the
 * user is told about it. The first two tests call the plain functions with tables of strings: find
 * the first character that cannot be stored, fit the text, build the hint. The others drive real
 * edits in a shown window by typing, pasting or setting text, then read back text, cursor and
 * hint. Those widget tests depend on keyboard focus and on the shared clipboard, so the window has
 * to be shown and active before the input starts.
 */
#include "common/faxtext.h"
#include "tests/support/typetext.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// A window with one guarded edit and one plain edit to move the focus to.
struct GuardedForm
{
    // The layout receives what GuardFaxText returns, not the edit itself. The edit stays reachable
    // through its own pointer, and FaxTextHint finds the label that belongs to it.
    GuardedForm()
    {
        auto *layout = new QVBoxLayout(&window);
        edit = new QLineEdit(&window);
        // The paste test relies on this limit: its text grows to 36 characters and its hint quotes
        // the 35.
        edit->setMaxLength(35);
        layout->addWidget(GuardFaxText(edit));
        other = new QLineEdit(&window);
        layout->addWidget(other);
        window.show();
        // Qt gives keyboard focus to a widget only while its window is active. Without this call
        // the edit might not get the focus, and moving on to the other edit would send no focus
        // change.
        QApplication::setActiveWindow(&window);
        edit->setFocus();
    }
    // isHidden() reports the label's own hidden flag and not whether its parents are on screen, so
    // the answer does not depend on the state of the window.
    bool hintShown() const { return !FaxTextHint(edit)->isHidden(); }
    QString hint() const { return FaxTextHint(edit)->text(); }

    // Held by value and parent of both edits, so its destructor deletes them; the two pointers
    // must not be deleted by hand.
    QWidget window;
    QLineEdit *edit;
    QLineEdit *other;
};

} // namespace

// An empty result means that the whole text can be stored. The ÿ in the first row is U+00FF, the
// last code ISO 8859-1 has, while € is U+20AC and lies outside.
TEST(FaxText, TheFirstCharacterOutsideWesternEuropeanLettersIsFound)
{
    // An emoji takes two UTF-16 units in a QString. Both must come back together, as half a pair
    // is not a character and could not be shown in the hint.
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

TEST(FaxText, LettersOutsideWesternEuropeanOnesGetLatinOneStandInsAndAreNamed)
{
    const QString prefix = "Faxes can only carry Western European letters: ";
    // The hint names at most six different replacements and counts the rest. The row with the
    // quotation marks has seven (“ ” — ‘ ’ … ł), so it ends in "and 1 more" after the sixth.
    const struct
    {
        QString text;
        QString fitted;
        QString said; // after the prefix; empty when nothing is said
    } cases[] = {
        { "Müller & Søn, Cañon ÿ", "Müller & Søn, Cañon ÿ", "" },
        { "Preis: 100 € – Łódź", "Preis: 100 EUR - Lódz",
          "€ became EUR, – became -, Ł became L and ź became z" },
        { "“Quote” — ‘a’… ł", "\"Quote\" - 'a'... l",
          "“ became \", ” became \", — became -, ‘ became ', ’ became ', … became ... and 1 more" },
        { "Nguyễn Đức, Ǘ ő", "Nguyên Duc, Ü o",
          "ễ became ê, Đ became D, ứ became u, Ǘ became Ü and ő became o" },
        { "Zoë Żak Żak", "Zoë Zak Zak", "Ż became Z" }, // each once
        { "東京 Ltd", "?? Ltd", "東 became ? and 京 became ?" },
        { "a😀b", "a?b", "😀 became ?" }, // a character outside the basic plane, whole
        { "ﬁne 2\u2009m", "fine 2 m", "ﬁ became fi" }, // a thin space is a space
        // Accents sent apart from their letters: the letter keeps them where ISO 8859-1 can.
        { "Lo\u0301dz\u0301 q\u0303", "Lódz q", "z\u0301 became z and q\u0303 became q" },
        { "\u0301x", "?x", "\u0301 became ?" }, // an accent without a letter
        { "zero\u200Bwidth", "zerowidth", "" }, // nothing that shows is lost
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const FittedFaxText fitted = FitFaxText(c.text);
        EXPECT_EQ(fitted.text.toStdString(), c.fitted.toStdString());
        // Ties the two functions together: whatever FitFaxText returns must pass the check that
        // looks for characters that cannot be stored.
        EXPECT_TRUE(FirstUnstorableCharacter(fitted.text).isEmpty());
        // With nothing to report the hint is an empty string, without even the prefix, so a caller
        // can test it for emptiness.
        EXPECT_EQ(ReplacedCharactersHint(fitted.replaced).toStdString(),
                  (c.said.isEmpty() ? QString() : prefix + c.said).toStdString());
    }
    // The € stands at index 1 and is one unit long. The letters around it fit as they are and give
    // no entry.
    EXPECT_EQ(FaxTextReplacements(QString("a€b")),
              (QList<FaxTextReplacement>{ { 1, 1, "€", "EUR" } }));
}

// Typing and pasting differ in what the hint covers. A paste is fitted as one piece and lists its
// replacements together, while typed characters are fitted one at a time, so typing 東京 leaves just
// the hint for 京.
TEST(FaxText, WhatTheUserTypesOrPastesIsFittedAndTheHintSaysWhatWasReplaced)
{
    const struct
    {
        bool paste; // else typed character by character
        QString brought;
        QString kept;
        QString hint; // empty when none shows
    } cases[] = {
        { false, "Müller & Søn", "Ann Müller & Søn", "" },
        { false, "Łukasz", "Ann Lukasz", "Ł became L" },
        { false, "Tōkyō", "Ann Tokyo", "ō became o" },
        { false, "東京", "Ann ??", "京 became ?" }, // each letter as it comes
        { true, "Preis: 100 € – Łódź", "Ann Preis: 100 EUR - Lódz",
          "€ became EUR, – became -, Ł became L and ź became z" },
        { true, "株式会社", "Ann ????", "株 became ?, 式 became ?, 会 became ? and 社 became ?" },
        { true, "Cañon Ltd", "Ann Cañon Ltd", "" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.brought.toStdString());
        // A new form for each row, so no text or hint is left over from the row before.
        GuardedForm form;
        // Text already in the field puts the insertion at index 4, so the cursor check also covers
        // text that does not begin at 0.
        QTest::keyClicks(form.edit, "Ann ");
        if (c.paste) {
            QApplication::clipboard()->setText(c.brought);
            form.edit->paste();
        } else {
            TypeText(form.edit, c.brought);
        }
        EXPECT_EQ(form.edit->text().toStdString(), c.kept.toStdString());
        // The cursor must count the substitutes and not the original characters. "Preis: 100 € –
        // Łódź" has 19 characters but becomes 21, since € turns into three, so the cursor ends at
        // 4 + 21 = 25.
        EXPECT_EQ(form.edit->cursorPosition(), c.kept.size());
        EXPECT_EQ(form.hintShown(), !c.hint.isEmpty());
        if (!c.hint.isEmpty()) {
            EXPECT_EQ(form.hint().toStdString(),
                      ("Faxes can only carry Western European letters: " + c.hint).toStdString());
        }
    }
}

TEST(FaxText, APasteInTheMiddleKeepsTheCursorAfterItAndNamesWhatDidNotFit)
{
    GuardedForm form;
    // There are two blanks after "Pay". Position 4 lies between them, "5 €" grows to the five
    // characters of "5 EUR", and the cursor ends at 4 + 5 = 9.
    QTest::keyClicks(form.edit, "Pay  now");
    form.edit->setCursorPosition(4);
    QApplication::clipboard()->setText("5 €");
    form.edit->paste();
    EXPECT_EQ(form.edit->text(), "Pay 5 EUR now");
    EXPECT_EQ(form.edit->cursorPosition(), 9);

    // The field holds 35 characters; the substitutes make the pasted text longer than that.
    form.edit->clear();
    // 33 + 3 characters make 36, one more than the field takes. The substitute is cut in its
    // middle: "EU" stays, and the lost "R" is named after the replacement.
    QApplication::clipboard()->setText(QString(33, 'x') + "€");
    form.edit->paste();
    EXPECT_EQ(form.edit->text(), QString(33, 'x') + "EU");
    EXPECT_EQ(form.hint().toStdString(),
              "Faxes can only carry Western European letters: € became EUR The field holds 35 "
              "characters; \"R\" did not fit.");
}

TEST(FaxText, TheMessageBoxFitsTypedPastedAndSetTextAlike)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *memo = new QPlainTextEdit(&window);
    layout->addWidget(GuardFaxText(memo));
    window.show();
    QApplication::setActiveWindow(&window);
    memo->setFocus();
    // The label is looked up by its object name, so renaming it in the guard breaks this test.
    QLabel *hint = window.findChild<QLabel *>("faxTextHint");
    ASSERT_NE(hint, nullptr);

    // The € is replaced first, but the later 😀 takes over the hint. The "!" that follows fits and
    // leaves the hint as it is.
    TypeText(memo, "Grüße €5 😀!");
    EXPECT_EQ(memo->toPlainText(), "Grüße EUR5 ?!");
    EXPECT_EQ(hint->text(), "Faxes can only carry Western European letters: 😀 became ?");
    EXPECT_TRUE(hint->isVisible());

    // One paste over two lines gives one hint, and the line break survives. It has exactly six
    // different replacements, so all are named and no count follows.
    memo->clear();
    QApplication::clipboard()->setText("Preis: 100 € – Łódź\nZeile 2 „gut“");
    memo->paste();
    EXPECT_EQ(memo->toPlainText(), "Preis: 100 EUR - Lódz\nZeile 2 \"gut\"");
    EXPECT_EQ(hint->text(),
              "Faxes can only carry Western European letters: € became EUR, – became -, Ł became "
              "L, ź became z, „ became \" and “ became \"");

    // Text set by the program is fitted too. This differs from the line edit, where setText leaves
    // the characters alone and just shows the hint.
    memo->setPlainText("Dziękuję");
    EXPECT_EQ(memo->toPlainText(), "Dziekuje");
}

TEST(FaxText, TheHintStaysWhileTheUserWorksInTheFieldAndGoesWhenTheFocusLeaves)
{
    GuardedForm form;
    TypeText(form.edit, "Łukasz");
    EXPECT_TRUE(form.hintShown()); // the letters after the refusal do not hide it
    // By now the field holds "Lukasz", which can be stored, so nothing keeps the hint up once the
    // focus is gone.
    form.other->setFocus();
    EXPECT_FALSE(form.hintShown());
}

TEST(FaxText, TextFromElsewhereIsNeverChangedAndItsHintStaysUntilItIsFixed)
{
    GuardedForm form;
    // Here the Ł itself stays in the field, so the hint describes a problem that still exists and
    // must outlast the loss of focus.
    form.edit->setText("Łukasz"); // as a settings file may hold it
    EXPECT_EQ(form.edit->text(), "Łukasz");
    EXPECT_TRUE(form.hintShown());
    form.other->setFocus();
    EXPECT_TRUE(form.hintShown());

    form.edit->setFocus();
    // With the cursor behind the first character, Backspace removes just the Ł, and the typed L
    // takes its place.
    form.edit->setCursorPosition(1);
    QTest::keyClick(form.edit, Qt::Key_Backspace);
    QTest::keyClicks(form.edit, "L");
    EXPECT_EQ(form.edit->text(), "Lukasz");
    form.other->setFocus();
    EXPECT_FALSE(form.hintShown());
}
