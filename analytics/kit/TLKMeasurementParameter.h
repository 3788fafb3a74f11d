// One parameter of the measurement query as the kit knows it: its name on the wire, the type
// that turns a value into query text, a default value, the allowed values, the greatest length
// of its encoded value and the hit types whose queries may carry it; and the kit's built-in
// table of the parameters it supports. Data only: a parameter checks and sends nothing itself.
// Threads: built on one thread, then read-only and readable from any. Owns: its fields.
#pragma once

#include <QMap>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <cstdint>
#include <memory>

namespace pravon {

class TLKMeasurementParameter;
using TLKMeasurementParameters = QMap<QString, std::shared_ptr<TLKMeasurementParameter>>;

class TLKMeasurementParameter {
public:
    static inline const QString TextType = QStringLiteral("text");
    static inline const QString CurrencyType = QStringLiteral("currency");
    static inline const QString BoolType = QStringLiteral("bool");
    static inline const QString IntType = QStringLiteral("int");
    // The strings table of the parameters' display names and descriptions.
    static inline const QString StringsTable = QStringLiteral("TLKParameterDefs");

    TLKMeasurementParameter();
    // Reads the row (readFromDictionary()).
    explicit TLKMeasurementParameter(const QVariantMap &row);
    ~TLKMeasurementParameter();
    TLKMeasurementParameter(const TLKMeasurementParameter &) = delete;
    TLKMeasurementParameter &operator=(const TLKMeasurementParameter &) = delete;

    // The built-in table, built afresh on every call (name → parameter).
    static TLKMeasurementParameters supportedParameters();
    // The rows of the built-in table, in order.
    static QVariantList supportedParameterRows();
    // One parameter per row, in order; a later row with the same name replaces the earlier one.
    static TLKMeasurementParameters parametersWithArray(const QVariantList &rows);
    static std::shared_ptr<TLKMeasurementParameter> parameterWithDictionary(const QVariantMap &row);
    static QSet<QString> supportedParameterTypes();

    // Sets the fields from the row's keys "name", "type", "values", "default", "maxLength",
    // "hitTypes", "optional" and "required", in that order. A value of a kind the key does not
    // accept leaves the field as it is and logs a warning; it never fails.
    void readFromDictionary(const QVariantMap &row);

    // Display name and description from the strings table, under "<name>.name" and
    // "<name>.desc"; the key itself when the table lacks it.
    QString localizedName() const;
    QString localizedDescription() const;

    QString name() const { return name_; }
    void setName(const QString &name) { name_ = name; }
    QString type() const { return type_; }
    void setType(const QString &type) { type_ = type; }
    // A text or a number; invalid for none.
    QVariant defaultValue() const { return defaultValue_; }
    void setDefaultValue(const QVariant &value) { defaultValue_ = value; }
    // Empty: any value.
    QVariantList supportedValues() const { return supportedValues_; }
    void setSupportedValues(const QVariantList &values) { supportedValues_ = values; }
    // 0: no limit.
    std::uint64_t maxLength() const { return maxLength_; }
    void setMaxLength(std::uint64_t length) { maxLength_ = length; }
    // Empty: every hit type.
    QVariantList supportedHitTypes() const { return supportedHitTypes_; }
    void setSupportedHitTypes(const QVariantList &hitTypes) { supportedHitTypes_ = hitTypes; }
    bool isOptional() const { return optional_; }
    void setOptional(bool optional) { optional_ = optional; }

private:
    void warn(int line, const char *format, const QString &key, const QVariant &value) const;

    QString name_;
    QString type_;
    QVariant defaultValue_;
    QVariantList supportedValues_;
    std::uint64_t maxLength_ = 0;
    QVariantList supportedHitTypes_;
    bool optional_ = false;
};

} // namespace pravon
