// Link and info text views: the keyboard-reachable link (focus by Tab, the ring around the link
// only, opening with Return, Enter and space), the delegate's veto, the "More..." view and its
// formats, the info button after the last character, and text measuring.
#include "controls/TVKLinkTextView.h"
#include "controls/TVKLinkTextViewDelegate.h"
#include "controls/TVKMoreInfoView.h"
#include "controls/TVKMoreInfoViewDelegate.h"
#include "controls/TVKStringGeometryExtensions.h"
#include "controls/TVKTextViewWithInfoButton.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace pravon;

namespace {

// In milliseconds. An upper bound, not a pause: Qt's window waits return as soon as the window is
// ready.
constexpr int WindowDeadline = 20000;

struct VetoingDelegate : TVKLinkTextViewDelegate {
    // Notes the link before answering, so vetoed requests are recorded too. Answering true keeps
    // the view from opening the link; false lets it go on to the URL opener.
    bool textViewClickedOnLink(TVKLinkTextView *, const QString &link, qsizetype) override {
        asked << link;
        return veto;
    }
    QStringList asked;
    bool veto = true;
};

// A window with a field before the link view, so that Tab moves into the view.
class LinkTextViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The widgets join the window in the order field, view, after, which is also the order in
        // which Tab visits them.
        auto *layout = new QVBoxLayout(&window);
        field = new QLineEdit;
        view = new TVKLinkTextView;
        after = new QLineEdit;
        layout->addWidget(field);
        layout->addWidget(view);
        layout->addWidget(after);
        // Two links, so that the tests can tell the first one from merely any link.
        view->setHtml(QStringLiteral("Read the <a href=\"https://example.com/privacy\">privacy statement</a> and "
                                     "<a href=\"https://example.com/other\">this</a>."));
        // Has to follow setHtml, because the range is looked up in the text the view holds at that
        // moment.
        view->applyLinkRangeToFirstFoundLink();
        view->setCanAcceptFirstResponder(true);
        // Accepting focus and being a Tab stop are separate permissions; the view needs both here,
        // and one test takes only this one away.
        view->setCanBecomeKeyViewBlock([] { return true; });
        // Stands in for the browser: addresses are collected in `opened` and nothing is launched.
        view->setURLOpener([this](const QUrl &url) { opened << url.toString(); });
        window.show();
        window.activateWindow();
        // Focus and Tab work only in an active window, so nothing may be sent before this.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, WindowDeadline));
        field->setFocus();
    }

    QWidget window;
    QLineEdit *field = nullptr;
    QLineEdit *after = nullptr;
    TVKLinkTextView *view = nullptr;
    QStringList opened;
};

TEST_F(LinkTextViewTest, FirstLinkIsTheFocusableOneAndKeysOpenIt) {
    // Location and length count characters of the shown text, not of the HTML: "Read the " has 9
    // and "privacy statement" has 17.
    EXPECT_EQ(view->linkRange(), (TVKCharacterRange{9, 17}));
    EXPECT_EQ(view->linkValue(), "https://example.com/privacy");
    ASSERT_TRUE(view->linkFrame().has_value());

    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_TRUE(view->hasFocus());
    EXPECT_TRUE(view->isFirstResponder());
    EXPECT_TRUE(view->drawsFocusRing());
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space})
        QTest::keyClick(view, key);
    EXPECT_EQ(opened, QStringList(3, "https://example.com/privacy"));

    // A selection suppresses the ring and the opening.
    QTextCursor cursor = view->textCursor();
    // Selects "Read", characters 0 to 4, which does not touch the link at 9: a selection elsewhere
    // in the text is enough to suppress both.
    cursor.setPosition(0);
    cursor.setPosition(4, QTextCursor::KeepAnchor);
    view->setTextCursor(cursor);
    EXPECT_FALSE(view->drawsFocusRing());
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(opened.size(), 3);

    // The focus leaves with Tab.
    QTest::keyClick(view, Qt::Key_Tab);
    // The second link is no stop of its own: one Tab leads from the view straight to the next
    // field.
    EXPECT_TRUE(after->hasFocus());
    EXPECT_FALSE(view->isFirstResponder());
}

TEST_F(LinkTextViewTest, DelegateVetoKeepsTheBrowserClosed) {
    VetoingDelegate delegate;
    view->setDelegate(&delegate);
    view->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(delegate.asked, QStringList{"https://example.com/privacy"});
    EXPECT_TRUE(opened.isEmpty());
    delegate.veto = false;
    // A direct call puts the same question to the delegate as a key does; with the veto lifted,
    // the link reaches the opener.
    view->openLinkURL();
    EXPECT_EQ(opened, QStringList{"https://example.com/privacy"});
    // The delegate is a local and dies before the fixture's view, so the view must let go of it
    // here.
    view->setDelegate(nullptr);
}

TEST_F(LinkTextViewTest, FocusRingWaitsForTabWhenAsked) {
    view->setInitiateFocusByTab(true);
    view->setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(view->isFirstResponder());
    EXPECT_FALSE(view->drawsFocusRing()) << "no Tab yet";
    // Goes back to the field so that the next Tab enters the view, this time by keyboard.
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_TRUE(view->isFocusRequested());
    EXPECT_TRUE(view->drawsFocusRing());
    // Withdraws only the request made by Tab; the test moves no focus here, and the ring goes all
    // the same.
    view->resetFocusItitiation();
    EXPECT_FALSE(view->isFocusRequested());
    EXPECT_FALSE(view->drawsFocusRing());
}

TEST_F(LinkTextViewTest, TabSkipsTheViewWhenItsBlockSaysNo) {
    // An empty function counts as a no, although the view may still accept focus as set up.
    view->setCanBecomeKeyViewBlock({});
    EXPECT_FALSE(view->canBecomeKeyView());
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus());
    EXPECT_FALSE(view->isFirstResponder());
}

TEST_F(LinkTextViewTest, ResizingRecomputesTheLinkFrame) {
    view->setHorizontalFocusInset(-2);
    view->setVerticalFocusInset(-2);
    view->setFixedWidth(600);
    // Lets the layout pass the new width on to the view before the frame is read.
    QApplication::processEvents();
    const QRect wide = *view->linkFrame();
    view->setFixedWidth(120); // "privacy statement" wraps now
    QApplication::processEvents();
    const QRect narrow = *view->linkFrame();
    EXPECT_NE(wide, narrow);
    // On two lines the link needs a taller frame than on one.
    EXPECT_GT(narrow.height(), wide.height());
}

TEST(LinkTextViewWithoutLink, KeysGoToTheTextView) {
    TVKLinkTextView view;
    view.setPlainText("No link here.");
    view.applyLinkRangeToFirstFoundLink();
    QStringList opened;
    view.setURLOpener([&](const QUrl &url) { opened << url.toString(); });
    view.setCanAcceptFirstResponder(true);
    EXPECT_EQ(view.linkRange().length, 0);
    EXPECT_FALSE(view.linkFrame().has_value());
    EXPECT_FALSE(view.drawsFocusRing());
    // The key goes straight to a view that was never shown, so neither window nor focus plays a
    // part.
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_TRUE(opened.isEmpty());
}

struct MoreInfoRecorder : TVKMoreInfoViewDelegate {
    void moreInfoViewDidRequestMoreInfo(TVKMoreInfoView *) override { ++requests; }
    int requests = 0;
};

TEST(MoreInfoView, FormatsPlaceTheLinkWordAndOnlyItIsTheLink) {
    struct Case {
        QString format, text;
        qsizetype linkStart;
    };
    // A format without %@ gets a space and the link word appended: 31 characters and the space put
    // the link at 32. Tags do not count, so "Note: " puts it at 6.
    const Case cases[] = {
        {"The printer joins your network.", "The printer joins your network. More...", 32},
        {"Read %@ about it.", "Read More... about it.", 5},
        {"<b>Note:</b> %@", "Note: More...", 6},
    };
    for (const Case &test : cases) {
        TVKMoreInfoView view;
        view.setFormat(test.format);
        EXPECT_EQ(view.linkTextView()->toPlainText(), test.text);
        // 7 is the length of "More...", so the range covers the link word and nothing around it.
        EXPECT_EQ(view.linkTextView()->linkRange(), (TVKCharacterRange{test.linkStart, 7})) << test.format.toStdString();
        EXPECT_EQ(view.linkTextView()->linkValue(), TVKMoreInfoView::linkAddress());
    }
}

TEST(MoreInfoView, SameFormatTwiceNilAndBackAndTheDelegateInsteadOfTheBrowser) {
    TVKMoreInfoView view;
    MoreInfoRecorder recorder;
    view.setDelegate(&recorder);
    QStringList opened;
    view.linkTextView()->setURLOpener([&](const QUrl &url) { opened << url.toString(); });
    view.setFormat(QStringLiteral("Help"));
    // The format is kept in its completed form, yet giving the short form again must still be
    // recognised as the same.
    EXPECT_EQ(view.format(), "Help %@");
    // Marks the text so that a rebuild by the next call would be seen.
    view.linkTextView()->setPlainText("changed by hand");
    view.setFormat(QStringLiteral("Help")); // the same format: nothing happens
    EXPECT_EQ(view.linkTextView()->toPlainText(), "changed by hand");
    // Clearing also forgets the old format; otherwise setting "Help" again would count as
    // unchanged and leave the view empty.
    view.setFormat(std::nullopt);
    EXPECT_TRUE(view.linkTextView()->toPlainText().isEmpty());
    view.setFormat(QStringLiteral("Help"));
    EXPECT_EQ(view.linkTextView()->toPlainText(), "Help More...");

    view.linkTextView()->openLinkURL();
    EXPECT_EQ(recorder.requests, 1);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(view.linkTextView()->discardsSelection());
}

TEST(TextViewWithInfoButton, ButtonFollowsTheLastCharacter) {
    TVKTextViewWithInfoButton view;
    view.resize(300, 80);
    auto *button = new QPushButton;
    view.setButton(button);
    view.show();
    view.setString("Short text");
    // Read without running the event loop: the button has to be placed by the time setString
    // returns.
    const QRect afterText = button->geometry();
    EXPECT_GT(afterText.width(), 0);
    EXPECT_EQ(afterText.width(), afterText.height());
    EXPECT_LT(afterText.right(), 300);
    EXPECT_EQ(button->parentWidget(), &view);

    // A last line that ends near the right edge: centred on the next line.
    QString longLine = "W";
    // Adds letters while one more stays under 290 pixels. If a W were 12 wide, the line would stop
    // at 24 letters, 288 pixels, leaving no room for the button beside it.
    while (QFontMetrics(view.font()).horizontalAdvance(longLine + "W") < 300 - 2 * 3 - 4)
        longLine += "W";
    view.setString(longLine);
    const QRect below = button->geometry();
    // 150 is the middle of the 300 wide view; the 2 allows for rounding.
    EXPECT_NEAR(below.center().x(), 150, 2);
    EXPECT_GT(below.top(), afterText.top());

    // No room below either: the empty frame.
    view.resize(300, below.top() + 2);
    view.setString(longLine);
    EXPECT_TRUE(button->geometry().isEmpty());
}

// The view places its button but leaves showing it to its owner, who shows it only while there
// is more to tell: a hidden button stays hidden through every change of text, and one the owner
// shows stays shown, also when it had been taken away and is placed again.
TEST(TextViewWithInfoButton, ButtonKeepsTheVisibilityItsOwnerGaveIt) {
    TVKTextViewWithInfoButton view;
    view.resize(300, 80);
    auto *button = new QPushButton;
    view.setButton(button);
    view.show();
    // isVisible is false for any child of a window not shown, so without this the checks for a
    // hidden button would prove nothing.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, WindowDeadline));

    button->hide();
    view.setString("A line without more info");
    EXPECT_FALSE(button->isVisible());
    view.setCom_qz_tarvik_attributedString(com_qz_tarvik_descriptionBySubstitutingBoldMarker("Formatted text"));
    EXPECT_FALSE(button->isVisible());
    view.placeButton();
    EXPECT_FALSE(button->isVisible());

    button->show();
    view.setString("A line with more info");
    EXPECT_TRUE(button->isVisible());
    EXPECT_GT(button->geometry().width(), 0);

    // Taken into another widget, then placed again: back in the view, still shown.
    QWidget elsewhere;
    // A change of parent hides a widget, so the button is shown again here as its owner would do.
    // The view meets the same effect when it takes the button back, and has to restore the
    // visibility.
    button->setParent(&elsewhere);
    button->show();
    view.setString("Placed again");
    EXPECT_EQ(button->parentWidget(), &view);
    EXPECT_TRUE(button->isVisible());
}

// The view owns the button it is given, from the moment it is given, text or not: it goes with
// the view.
TEST(TextViewWithInfoButton, OwnsItsButtonBeforeAnyText) {
    auto view = std::make_unique<TVKTextViewWithInfoButton>();
    // Becomes null when the button is destroyed, so its end can be checked without touching freed
    // memory.
    QPointer<QPushButton> button = new QPushButton;
    view->setButton(button);
    EXPECT_EQ(button->parentWidget(), view.get());
    view.reset();
    EXPECT_TRUE(button.isNull()) << "the button outlived its view";
}

TEST(StringGeometry, SizesAndSingleLineWidth) {
    // An empty text answers a default-constructed QSizeF, whose sides are -1 in Qt, not 0.
    EXPECT_EQ(com_qz_tarvik_sizeForWidth(TVKAttributedString{}, 100, 100), QSizeF());
    const TVKAttributedString text = com_qz_tarvik_descriptionBySubstitutingBoldMarker("one two three four five six");
    // The largest double as width rules out wrapping, which gives the single-line size that the
    // halved width is measured against.
    const QSizeF oneLine = com_qz_tarvik_sizeForWidth(text, std::numeric_limits<double>::max(), 1000);
    const QSizeF wrapped = com_qz_tarvik_sizeForWidth(text, oneLine.width() / 2, 1000);
    EXPECT_GT(wrapped.height(), oneLine.height());
    EXPECT_LE(wrapped.width(), oneLine.width() / 2);

    QLabel label;
    // A label without text must give exactly 0, with no margin added.
    EXPECT_EQ(com_qz_tarvik_requestedSingleLineWidth(&label), 0.0);
    label.setText("A label");
    EXPECT_NEAR(com_qz_tarvik_requestedSingleLineWidth(&label), QFontMetricsF(label.font()).horizontalAdvance("A label"), 2);
}

} // namespace
