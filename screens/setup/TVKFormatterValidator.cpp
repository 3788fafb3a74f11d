#include "screens/setup/TVKFormatterValidator.h"

namespace pravon {

QValidator::State TVKFormatterValidator::validate(QString &input, int &) const {
    if (!formatter_)
        return Acceptable;
    if (!formatter_->isPartialStringValidForDisplay(input)) {
        emit refused(input);
        return Invalid;
    }
    return formatter_->isPartialStringValid(input) ? Acceptable : Intermediate;
}

} // namespace pravon
