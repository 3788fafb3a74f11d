// The abstract base of the text-field formatters: its values are strings, and subclasses
// decide which texts may stand in a field while the user types and which are complete values.
// Used on the main thread; owns nothing.
#pragma once

#include <QString>
#include <QVariant>
#include <optional>

namespace pravon {

class TVKStringFormatter {
public:
    virtual ~TVKStringFormatter() = default;

    // A copy of the value when it is a string, else an empty result.
    std::optional<QString> stringForObjectValue(const QVariant &value) const;
    // Hands out the string as the value and answers true when given a string; false otherwise.
    // Never sets an error description.
    bool getObjectValue(QVariant *objectValue, const QVariant &string, QString *errorDescription = nullptr) const;
    // The field's check while the user edits: isPartialStringValidForDisplay of a string,
    // false for anything else. Never proposes a replacement or an error description.
    bool isPartialStringValid(const QVariant &partialString, QString *newEditingString,
                              QString *errorDescription) const;

    // May this partial text stand in the field while the user types?
    virtual bool isPartialStringValidForDisplay(const QString &partialString) const = 0;
    // Is this text a complete, valid value?
    virtual bool isPartialStringValid(const QString &string) const = 0;
    // Why this text is refused, for a refusal worth telling the user (a text that cannot stand
    // in the field, or one that stands and can never be complete); none for a text that is
    // merely not finished. None by default.
    virtual std::optional<QString> refusalDescription(const QString &) const { return std::nullopt; }

    // "0123456789ABCDEFabcdef".
    static const QString &hexDigits();
    // The characters with the codes 32 to 126.
    static const QString &printableCharacters();
};

} // namespace pravon
