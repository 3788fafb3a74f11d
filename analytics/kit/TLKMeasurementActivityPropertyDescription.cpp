#include "analytics/kit/TLKMeasurementActivityPropertyDescription.h"

#include "analytics/kit/TLKLogger.h"

namespace pravon {

namespace {

const QString MeasurementActivityPropertyDescriptionClassName = QStringLiteral("TLKMeasurementActivityPropertyDescription");

} // namespace

TLKMeasurementActivityPropertyDescription::TLKMeasurementActivityPropertyDescription(
    const QString &activityProperty, std::shared_ptr<TLKMeasurementParameter> parameter)
    : activityProperty_(activityProperty), parameter_(std::move(parameter)) {
    TLK_LOG(TLKLogger::log(TLKLogger::Tag::Debug, MeasurementActivityPropertyDescriptionClassName, this, __LINE__, QStringLiteral("Init")));
}

TLKMeasurementActivityPropertyDescription::~TLKMeasurementActivityPropertyDescription() {
    TLK_LOG(TLKLogger::log(TLKLogger::Tag::Debug, MeasurementActivityPropertyDescriptionClassName, this, __LINE__, QStringLiteral("Dealloc")));
}

std::shared_ptr<TLKMeasurementActivityPropertyDescription>
TLKMeasurementActivityPropertyDescription::descriptionWithActivityProperty(
    const QString &activityProperty, std::shared_ptr<TLKMeasurementParameter> parameter) {
    return std::make_shared<TLKMeasurementActivityPropertyDescription>(activityProperty,
                                                                       std::move(parameter));
}

QVariant TLKMeasurementActivityPropertyDescription::transformedValue(const QVariant &value) const {
    return valueTransform_ ? valueTransform_(value, *this) : value;
}

} // namespace pravon
