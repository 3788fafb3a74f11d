#include "analytics/kit/TLKMeasurementActivityDescription.h"

#include "analytics/kit/TLKActivity.h"
#include "analytics/kit/TLKLogger.h"

namespace pravon {

namespace {

const QString MeasurementActivityDescriptionClassName = QStringLiteral("TLKMeasurementActivityDescription");

} // namespace

TLKMeasurementActivityDescription::TLKMeasurementActivityDescription(
    const QString &activityType, const PropertyDescriptionList &requiredParameters,
    const TLKMeasurementPropertyDescriptions &propertyDescriptions)
    : activityType_(activityType), requiredParameters_(requiredParameters),
      propertyDescriptions_(propertyDescriptions) {
    TLK_LOG(TLKLogger::log(TLKLogger::Tag::Debug, MeasurementActivityDescriptionClassName, this, __LINE__, QStringLiteral("Init")));
}

TLKMeasurementActivityDescription::~TLKMeasurementActivityDescription() {
    TLK_LOG(TLKLogger::log(TLKLogger::Tag::Debug, MeasurementActivityDescriptionClassName, this, __LINE__, QStringLiteral("Dealloc")));
}

std::shared_ptr<const TLKMeasurementActivityDescription>
TLKMeasurementActivityDescription::descriptionWithActivityType(
    const QString &activityType, const PropertyDescriptionList &requiredParameters,
    const TLKMeasurementPropertyDescriptions &propertyDescriptions) {
    return std::make_shared<const TLKMeasurementActivityDescription>(activityType, requiredParameters,
                                                                     propertyDescriptions);
}

TLKMeasurementActivityDescriptions TLKMeasurementActivityDescription::supportedDescriptions() {
    TLKLogger::IndentScope indent;
    const TLKMeasurementPropertyDescriptions all =
        TLKMeasurementActivityPropertyDescription::supportedDescriptions();
    const auto pick = [&all](std::initializer_list<const char *> properties) {
        PropertyDescriptionList list;
        for (const char *property : properties)
            list << all.value(QString::fromLatin1(property));
        return list;
    };
    const PropertyDescriptionList base = pick({"protocolVersion", "trackingId", "clientId", "activityType"});
    TLKMeasurementActivityDescriptions table;
    for (const QString &type :
         {TLKActivity::AppView, TLKActivity::PageView, TLKActivity::Event, TLKActivity::Exception})
        table.insert(type, descriptionWithActivityType(type, base, all));
    table.insert(
        TLKActivity::Social,
        descriptionWithActivityType(
            TLKActivity::Social, base + pick({"socialNetwork", "socialAction", "socialActionTarget"}), all));
    table.insert(TLKActivity::Timing, descriptionWithActivityType(TLKActivity::Timing, base, all));
    return table;
}

} // namespace pravon
