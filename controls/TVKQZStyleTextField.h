// The styled entry field: a flat white box with a one-point border, grey at rest, darker grey
// under the pointer (only while its window is active), red with red text for an invalid value,
// grey when disabled without focus. Drawn through its cell (a TVKQZStyleTextFieldCell, or a
// TVKSecureTextFieldCell for a secure field, whose text is hidden). Main thread only; the cell
// and the hover helper are owned.
#pragma once

#include "controls/TVKMouseHoverControlHelper.h"
#include "controls/TVKQZStyleTextFieldCell.h"

#include <QLineEdit>

class QPainter;
#include <memory>

namespace pravon {

class TVKQZStyleTextField : public QLineEdit, public TVKMouseHoverControlHelperDelegate {
    Q_OBJECT
public:
    explicit TVKQZStyleTextField(QWidget *parent = nullptr);
    TVKQZStyleTextField(std::unique_ptr<TVKQZStyleTextFieldCell> cell, QWidget *parent = nullptr);
    ~TVKQZStyleTextField() override;

    bool com_qz_kyto_isHighlightedForInvalidValue() const { return invalid_; }
    void com_qz_kyto_setHighlightedForInvalidValue(bool invalid);

    TVKQZStyleTextFieldCell *cell() const { return cell_.get(); }
    // The colours the field is drawn in now.
    com_qz_tarvik_textFieldCell::Colors currentColors() const;
    // The baseline's distance from the bottom: the text field font's descent, rounded up.
    static int baselineOffsetFromBottom();

    void mouseHoverControlHelperDidChangeMouseState(TVKMouseHoverControlHelper *helper) override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

    // Drawn after the border; the styled field draws nothing more.
    virtual void drawInsideBorder(QPainter &painter, const com_qz_tarvik_textFieldCell::Colors &colors);

private:
    void applyColors();

    std::unique_ptr<TVKQZStyleTextFieldCell> cell_;
    TVKMouseHoverControlHelper hoverHelper_;
    bool invalid_ = false;
};

} // namespace pravon
