// Binds one hit property to one measurement parameter, with an optional value transform that
// runs before the parameter's type turns the value into query text; and the Google Analytics
// table of these bindings (supportedDescriptions(), with its transforms, in
// TLKGAMeasurementActivityPropertyDescription.cpp).
// Threads: built on one thread, then read-only; the transforms keep no state, so any thread may
// run them. Owns: the property name and transform; shares the parameter.
#pragma once

#include "analytics/kit/TLKMeasurementParameter.h"

#include <QMap>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

namespace pravon {

class TLKMeasurementActivityPropertyDescription;
using TLKMeasurementPropertyDescriptions =
    QMap<QString, std::shared_ptr<TLKMeasurementActivityPropertyDescription>>;

class TLKMeasurementActivityPropertyDescription {
public:
    // Takes the property's value and the description itself; answers the value to send, or an
    // invalid QVariant for none.
    using ValueTransform = std::function<QVariant(
        const QVariant &value, const TLKMeasurementActivityPropertyDescription &description)>;

    TLKMeasurementActivityPropertyDescription(const QString &activityProperty,
                                              std::shared_ptr<TLKMeasurementParameter> parameter);
    ~TLKMeasurementActivityPropertyDescription();
    TLKMeasurementActivityPropertyDescription(const TLKMeasurementActivityPropertyDescription &) = delete;
    TLKMeasurementActivityPropertyDescription &
    operator=(const TLKMeasurementActivityPropertyDescription &) = delete;

    static std::shared_ptr<TLKMeasurementActivityPropertyDescription>
    descriptionWithActivityProperty(const QString &activityProperty,
                                    std::shared_ptr<TLKMeasurementParameter> parameter);

    QString activityProperty() const { return activityProperty_; }
    std::shared_ptr<TLKMeasurementParameter> parameter() const { return parameter_; }
    const ValueTransform &valueTransform() const { return valueTransform_; }
    void setValueTransform(ValueTransform transform) { valueTransform_ = std::move(transform); }
    // Runs the transform on the value; the value itself when there is none.
    QVariant transformedValue(const QVariant &value) const;

    // The Google Analytics bindings (property name → description), built afresh on every call.
    static TLKMeasurementPropertyDescriptions supportedDescriptions();
    // Each sets the transforms of its group in the table.
    static void setupSessionPropertiesForDescriptions(TLKMeasurementPropertyDescriptions &descriptions);
    static void
    setupTrafficSourcesPropertiesForDescriptions(TLKMeasurementPropertyDescriptions &descriptions);
    static void setupHitPropertiesForDescriptions(TLKMeasurementPropertyDescriptions &descriptions);
    static void
    setupContentInformationPropertiesForDescriptions(TLKMeasurementPropertyDescriptions &descriptions);
    static void setupSystemInfoPropertiesForDescriptions(TLKMeasurementPropertyDescriptions &descriptions);
    static void setupSocialPropertiesForDescriptions(TLKMeasurementPropertyDescriptions &descriptions);
    static void setupTimingPropertiesForDescriptions(TLKMeasurementPropertyDescriptions &descriptions);

private:
    QString activityProperty_;
    std::shared_ptr<TLKMeasurementParameter> parameter_;
    ValueTransform valueTransform_;
};

} // namespace pravon
