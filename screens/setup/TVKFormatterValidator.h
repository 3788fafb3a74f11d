// The input check of a text field over a network formatter: text that cannot stand in the field
// while typing is refused, text that stands but is not complete is intermediate, a complete
// value is acceptable. Without a formatter every text is acceptable. Each refusal is announced,
// so that the field can say why.
// Main thread only; the formatter is not owned and must outlive the validator.
#pragma once

#include "base/core/TVKStringFormatter.h"

#include <QValidator>

namespace pravon {

class TVKFormatterValidator : public QValidator {
    Q_OBJECT
public:
    explicit TVKFormatterValidator(const TVKStringFormatter *formatter, QObject *parent = nullptr)
        : QValidator(parent), formatter_(formatter) {}
    const TVKStringFormatter *formatter() const { return formatter_; }
    void setFormatter(const TVKStringFormatter *formatter) { formatter_ = formatter; }
    State validate(QString &input, int &position) const override;

signals:
    // An edit was refused: the text it would have left in the field.
    void refused(const QString &input) const;

private:
    const TVKStringFormatter *formatter_;
};

} // namespace pravon
