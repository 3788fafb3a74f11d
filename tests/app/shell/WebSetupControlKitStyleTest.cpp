// The control kit's side of web setup: each control factory of the local setup-task plug-in's
// presentation options makes the kit's control as a child of the given parent, the secure text
// field hides what is typed, and the controls that can be marked for an invalid value take and
// report the mark; the task host's style attributes carry the kit's fonts and colour.
#include "app/shell/TVKWebSetupControlKitStyle.h"
#include "controls/TVKFontsCollection.h"
#include "controls/TVKMouseHoverFlatCellCheckbox.h"
#include "controls/TVKMouseHoverLinkButton.h"
#include "controls/TVKQZStylePopUpButton.h"
#include "controls/TVKQZStyleRadioButton.h"
#include "controls/TVKQZStyleTextField.h"

#include <QFont>
#include <QWidget>
#include <gtest/gtest.h>

using namespace pravon;

TEST(WebSetupControlKitStyle, FactoriesMakeTheKitsControls) {
    const TVKPresentationStyle style = TVKWebSetupControlKitStyle::presentationStyle();
    struct Row {
        const char *key;
        std::function<bool(QWidget *)> isKitClass;
        bool highlightable;
    };
    const std::vector<Row> rows = {
        {"KytoPushButtonClassPresentation",
         [](QWidget *w) { return qobject_cast<TVKMouseHoverLinkButton *>(w); }, false},
        {"KytoCheckboxClassPresentation",
         [](QWidget *w) { return qobject_cast<TVKMouseHoverFlatCellCheckbox *>(w); }, false},
        {"KytoPopUpButtonClassPresentation",
         [](QWidget *w) { return qobject_cast<TVKQZStylePopUpButton *>(w); }, true},
        {"KytoRadioButtonClassPresentation",
         [](QWidget *w) { return qobject_cast<TVKQZStyleRadioButton *>(w); }, true},
        {"KytoTextFieldClassPresentation",
         [](QWidget *w) {
             auto *field = qobject_cast<TVKQZStyleTextField *>(w);
             return field && field->echoMode() == QLineEdit::Normal;
         },
         true},
        {"KytoSecureTextFieldClassPresentation",
         [](QWidget *w) {
             auto *field = qobject_cast<TVKQZStyleTextField *>(w);
             return field && field->echoMode() == QLineEdit::Password;
         },
         true},
    };
    EXPECT_EQ(style.controlFactories.size(), qsizetype(rows.size()));
    for (const Row &row : rows) {
        SCOPED_TRACE(row.key);
        ASSERT_TRUE(style.controlFactories.contains(row.key));
        QWidget parent;
        const KytoPresentationOptions::Control control = style.controlFactories.value(row.key)(&parent);
        ASSERT_NE(control.widget, nullptr);
        EXPECT_EQ(control.widget->parent(), &parent);
        EXPECT_TRUE(row.isKitClass(control.widget));
        ASSERT_EQ(control.highlight != nullptr, row.highlightable);
        if (control.highlight) {
            EXPECT_FALSE(control.highlight->isHighlightedForInvalidValue());
            control.highlight->setHighlightedForInvalidValue(true);
            EXPECT_TRUE(control.highlight->isHighlightedForInvalidValue());
        }
    }
    EXPECT_EQ(style.headerFont.value<QFont>(), TVKFontsCollection::sharedCollection().headerFont());
    const QVariantMap attributes = TVKWebSetupControlKitStyle::taskHostStyleAttributes();
    EXPECT_EQ(attributes.keys(),
              (QStringList{"contolTitleFont", "descriptionRegularFont", "headerFont", "secondaryTextColor"}));
}
