// For one hit type: which property descriptions its query may use and which it must carry; and
// the Google Analytics table of the six hit types (activity type → description), which a
// configuration holds as its measurement query descriptions.
// Threads: built on one thread, then read-only and readable from any. Owns: copies of its
// lists; shares the property descriptions with the other descriptions of its table.
#pragma once

#include "analytics/kit/TLKMeasurementActivityPropertyDescription.h"

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <memory>

namespace pravon {

class TLKMeasurementActivityDescription;
using TLKMeasurementActivityDescriptions =
    QMap<QString, std::shared_ptr<const TLKMeasurementActivityDescription>>;

class TLKMeasurementActivityDescription {
public:
    using PropertyDescriptionList = QList<std::shared_ptr<TLKMeasurementActivityPropertyDescription>>;

    TLKMeasurementActivityDescription(const QString &activityType,
                                      const PropertyDescriptionList &requiredParameters,
                                      const TLKMeasurementPropertyDescriptions &propertyDescriptions);
    ~TLKMeasurementActivityDescription();
    TLKMeasurementActivityDescription(const TLKMeasurementActivityDescription &) = delete;
    TLKMeasurementActivityDescription &operator=(const TLKMeasurementActivityDescription &) = delete;

    static std::shared_ptr<const TLKMeasurementActivityDescription>
    descriptionWithActivityType(const QString &activityType,
                                const PropertyDescriptionList &requiredParameters,
                                const TLKMeasurementPropertyDescriptions &propertyDescriptions);

    QString activityType() const { return activityType_; }
    // The property descriptions whose parameters every query of this type must contain.
    const PropertyDescriptionList &requiredParameters() const { return requiredParameters_; }
    // Every binding a query of this type may use, by hit property name.
    const TLKMeasurementPropertyDescriptions &propertyDescriptions() const { return propertyDescriptions_; }

    // The Google Analytics table, built afresh on every call.
    static TLKMeasurementActivityDescriptions supportedDescriptions();

private:
    QString activityType_;
    PropertyDescriptionList requiredParameters_;
    TLKMeasurementPropertyDescriptions propertyDescriptions_;
};

} // namespace pravon

Q_DECLARE_METATYPE(pravon::TLKMeasurementActivityDescriptions)
