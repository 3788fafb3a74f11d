/*
 * Turns a JSON listing into components, rates a component against the installed version and merges
 * lists. The payload parser walks the array and hands each object to the element parser, which
 * normalises the texts, maps the two type names to enums and lets the factory decide whether the
 * combination is valid. Descriptive fields are set only after the factory has accepted the
 * element. A fresh component has an undetermined state until an installed version is supplied, and
 * merging looks only at identifier and version.
 */
#include "software/components/TVKSoftwareComponent.h"

#include "base/core/TVKBonjourPrinting1284DeviceID.h"
#include "base/logging/TVKLog.h"
#include "software/components/TVKVersionComparison.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <limits>

namespace pravon {

namespace {

const QString IdentifierKey = QStringLiteral("Identifier");
const QString VersionKey = QStringLiteral("Version");
const QString IdentifierTypeKey = QStringLiteral("IdentifierType");
const QString TypeKey = QStringLiteral("Type");
const QString MinVersionKey = QStringLiteral("MinVersion");
const QString ModelNameKey = QStringLiteral("ModelName");
const QString TitleKey = QStringLiteral("Title");
const QString DescriptionKey = QStringLiteral("Description");
const QString HelpURLKey = QStringLiteral("HelpURL");
const QString FtpURLKey = QStringLiteral("FtpURL");
const QString NotSupportedType = QStringLiteral("NOT SUPPORTED");
const QString ExtraTierPrefix = QStringLiteral("EXTRA-TIER");

// Trimming and the trailing escape texts, common to every normalisation.
QString trimmedWithoutTrailingEscapes(const QString &text) {
    QString result = text.trimmed();
    // Both endings are two characters long, a backslash and a letter, hence the chop by 2. The
    // loop is needed because they can be stacked: a text ending in \r\n, spelled out, loses \n in
    // the first pass and \r in the second.
    while (result.endsWith(QLatin1String("\\r")) || result.endsWith(QLatin1String("\\n")))
        result.chop(2);
    return result;
}

// The leading whole number of a text (optional white space and sign, then digits); 0 without
// digits; saturated at the limits of a 64-bit integer.
qint64 leadingInteger(QStringView text) {
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    quint64 value = 0;
    constexpr quint64 limit = quint64(std::numeric_limits<qint64>::max());
    for (; i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i) {
        const quint64 digit = quint64(text.at(i).unicode() - u'0');
        // The bound is tested before multiplying, so the product cannot wrap. With the limit
        // 9223372036854775807 and the value 922337203685477580, a next digit 7 gives exactly the
        // limit, while 8 lowers the bound to 922337203685477579 and saturates. Once saturated, the
        // value stays at the limit for further digits.
        value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
    }
    // The value is at most the largest qint64, so both the cast and the negation fit.
    return negative ? -qint64(value) : qint64(value);
}

} // namespace

// The constructor is private, so a new component has to pass these checks first. An Unsupported
// kind or role, as the string mappings return for unknown names, is refused here and needs no
// separate test in the callers.
std::optional<TVKSoftwareComponent> TVKSoftwareComponent::softwareComponentWithPackageIdentifier(
    const QString &packageIdentifier, const QString &version, TVKComponentType componentType,
    TVKSolutionType solutionType, const QString &minOSVersion) {
    bool valid = false;
    if (solutionType == TVKSolutionType::Baseline || solutionType == TVKSolutionType::Update) {
        valid = componentType == TVKComponentType::InstallInformation;
    } else {
        const qint64 kind = qint64(componentType);
        valid = !packageIdentifier.isEmpty() && !version.isEmpty() && kind >= 1 && kind <= 5 &&
                (solutionType == TVKSolutionType::EssentialRequired ||
                 solutionType == TVKSolutionType::EssentialOptional || solutionType == TVKSolutionType::ExtraTier);
    }
    if (!valid)
        return std::nullopt;
    TVKSoftwareComponent component;
    component.packageIdentifier_ = packageIdentifier;
    component.version_ = version;
    component.componentType_ = componentType;
    component.solutionType_ = solutionType;
    component.minVersion_ = minOSVersion;
    return component;
}

// The match is case-sensitive: an identifier containing "essentials" counts, one containing only
// "Essentials" does not.
bool TVKSoftwareComponent::isEssentialSoftware() const {
    return solutionType_ == TVKSolutionType::EssentialRequired && !packageIdentifier_.isEmpty() &&
           packageIdentifier_.contains(QLatin1String("essentials"), Qt::CaseSensitive);
}

// The trailing escape texts are cut before decoding, so this function does not trim white space
// that the decoding itself yields.
QString TVKSoftwareComponent::normalizeString(const QString &text) {
    return TVKBonjourPrinting1284DeviceID::com_qz_tarvik_stringByUnescapingHTMLSymbols(
        trimmedWithoutTrailingEscapes(text));
}

QString TVKSoftwareComponent::normalizeURLString(const QString &text) {
    return TVKBonjourPrinting1284DeviceID::com_qz_tarvik_stringByUnescapingHTMLEntities(
        trimmedWithoutTrailingEscapes(text));
}

QString TVKSoftwareComponent::stringForKey(const QString &key, const QJsonObject &json) {
    const QJsonValue value = json.value(key);
    // Null marks a missing or non-text value, and callers can tell it from empty text. The
    // difference matters for the version: updateStateForInstalledVersion treats a null listed
    // version as nothing to compare with, but does compare an empty one.
    if (!value.isString())
        return QString();
    QString normalized = normalizeString(value.toString());
    // A JSON string is present even when it normalises to nothing.
    return normalized.isNull() ? QString(QLatin1String("")) : normalized;
}

QUrl TVKSoftwareComponent::URLForKey(const QString &key, const QJsonObject &json) {
    const QJsonValue value = json.value(key);
    if (!value.isString())
        return QUrl();
    const QString text = normalizeURLString(value.toString());
    if (text.isEmpty())
        return QUrl();
    // Strict mode rejects malformed text instead of repairing it. A bad address only leaves the
    // field empty; the component is still built.
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() ? url : QUrl();
}

TVKComponentType TVKSoftwareComponent::componentTypeFromString(const QString &text) {
    static const std::pair<QString, TVKComponentType> table[] = {
        {QStringLiteral("OSXPackageMakerPackage"), TVKComponentType::InstallerPackage},
        {QStringLiteral("OSXReminderPackage"), TVKComponentType::ReminderPackage},
        {QStringLiteral("MACSW"), TVKComponentType::OtherPackage},
        {QStringLiteral("OSXPackageMakerSingleBundlePKG"), TVKComponentType::SingleBundlePackage},
        {QStringLiteral("OSXInstallInfo"), TVKComponentType::InstallInformation},
    };
    for (const auto &[name, type] : table) {
        if (text.compare(name, Qt::CaseInsensitive) == 0)
            return type;
    }
    // A missing key arrives here as a null string, so it is logged and mapped like an unknown
    // name.
    TVKLog(LogLevel::Error, "[TVKSoftwareComponent] - Unsupported component type '%@'", text);
    return TVKComponentType::Unsupported;
}

TVKSolutionType TVKSoftwareComponent::solutionTypeFromString(const QString &text) {
    static const std::pair<QString, TVKSolutionType> table[] = {
        {QStringLiteral("ESSENTIAL-REQUIRED"), TVKSolutionType::EssentialRequired},
        {QStringLiteral("ESSENTIAL-OPTIONAL"), TVKSolutionType::EssentialOptional},
        {QStringLiteral("MSR_BASELINE"), TVKSolutionType::Baseline},
        {QStringLiteral("MSR_UPDATE"), TVKSolutionType::Update},
    };
    for (const auto &[name, type] : table) {
        if (text.compare(name, Qt::CaseInsensitive) == 0)
            return type;
    }
    // Only the beginning has to match, because the rest of the text may carry the order number, as
    // in "EXTRA-TIER-12".
    if (text.startsWith(ExtraTierPrefix, Qt::CaseInsensitive))
        return TVKSolutionType::ExtraTier;
    TVKLog(LogLevel::Error, "[TVKSoftwareComponent] - Unsupported solution type '%@'", text);
    return TVKSolutionType::Unsupported;
}

std::optional<TVKSoftwareComponent> TVKSoftwareComponent::softwareComponentWithDorskJSONComponent(const QJsonObject &json) {
    const QString identifier = stringForKey(IdentifierKey, json);
    const QString version = stringForKey(VersionKey, json);
    const TVKComponentType componentType = componentTypeFromString(stringForKey(IdentifierTypeKey, json));
    const QString typeText = stringForKey(TypeKey, json);
    const TVKSolutionType solutionType = solutionTypeFromString(typeText);
    const QString minVersion = stringForKey(MinVersionKey, json);
    std::optional<TVKSoftwareComponent> component =
        softwareComponentWithPackageIdentifier(identifier, version, componentType, solutionType, minVersion);
    if (!component) {
        TVKLog(LogLevel::Error, "[TVKSoftwareComponent] - Unable to create software component instance");
        return std::nullopt;
    }
    // Only reminder packages in the extra tier take an order from the type text; other components
    // keep 0. For "EXTRA-TIER-12" the marker is 11 characters long and starts at 0, so the number
    // is read from "12". Plain "EXTRA-TIER" has no marker and also keeps 0.
    if (componentType == TVKComponentType::ReminderPackage && solutionType == TVKSolutionType::ExtraTier) {
        const QString marker = ExtraTierPrefix + QLatin1Char('-');
        const qsizetype at = typeText.indexOf(marker, 0, Qt::CaseSensitive);
        if (at >= 0) {
            const qint64 order = leadingInteger(QStringView(typeText).mid(at + marker.size()));
            // Zero, negative and non-numeric suffixes are dropped. Without this test a negative
            // number would turn into a huge unsigned order and sort last.
            if (order > 0)
                component->setSolutionTypeOrder(quint64(order));
        }
    }
    component->setModelName(stringForKey(ModelNameKey, json));
    component->setTitle(stringForKey(TitleKey, json));
    component->setComponentDescription(stringForKey(DescriptionKey, json));
    component->setHelpURL(URLForKey(HelpURLKey, json));
    component->setDownloadURL(URLForKey(FtpURLKey, json));
    return component;
}

TVKSoftwareComponent::Listing TVKSoftwareComponent::softwareComponentsWithDorskJSONPayload(const QByteArray &payload) {
    Listing listing;
    QJsonArray elements;
    std::optional<Error> decodingError;
    // The size is checked before parsing, so an oversized body never reaches the JSON parser. An
    // empty body skips it too, since the parser would report an error for it, whereas here it
    // means an empty listing.
    if (payload.size() > MaxListingBytes) {
        decodingError = Error::make(QStringLiteral("pravon.JSON"), 1,
                                    QStringLiteral("The listing is larger than %1 bytes").arg(MaxListingBytes));
    } else if (!payload.isEmpty()) {
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(payload, &parseError);
        if (parseError.error != QJsonParseError::NoError)
            decodingError = Error::make(QStringLiteral("pravon.JSON"), int(parseError.error), parseError.errorString());
        else if (document.isArray())
            elements = document.array();
    }
    bool badElementSeen = false;
    bool notSupportedSeen = false;
    for (const QJsonValue &element : std::as_const(elements)) {
        if (!element.isObject()) {
            // A JSON document can hold only an array or an object at its top level, so the element
            // is wrapped in an array to be printed.
            TVKLog(LogLevel::Error,
                   "[TVKSoftwareComponent] - Expects JSON component specified as dictionary but received %@",
                   QString::fromUtf8(QJsonDocument(QJsonArray{element}).toJson(QJsonDocument::Compact)));
            badElementSeen = true;
            continue;
        }
        const QJsonObject object = element.toObject();
        const QString type = stringForKey(TypeKey, object);
        // These elements are recognised before the element parser runs, so they are not logged as
        // an unsupported solution type.
        if (!type.isEmpty() && type.compare(NotSupportedType, Qt::CaseInsensitive) == 0) {
            notSupportedSeen = true;
            continue;
        }
        // An object that makes no valid component is logged and left out, and sets neither flag.
        if (std::optional<TVKSoftwareComponent> component = softwareComponentWithDorskJSONComponent(object))
            listing.components.append(*component);
    }
    // The order of the tests sets the priority. After a decoding error the component list is
    // empty, because no elements were taken over. Otherwise a single built component suppresses
    // the element errors, and a "NOT SUPPORTED" element outranks a non-object one: an array
    // holding one of each reports NotSupportedError.
    if (decodingError) {
        Error error(ErrorDomain, InvalidListingError);
        error.setUnderlyingError(*decodingError);
        listing.error = error;
    } else if (!listing.components.isEmpty()) {
        listing.error.reset();
    } else if (notSupportedSeen) {
        listing.error = Error(ErrorDomain, NotSupportedError);
    } else if (badElementSeen) {
        listing.error = Error(ErrorDomain, InvalidListingError);
    }
    return listing;
}

void TVKSoftwareComponent::updateStateForInstalledVersion(const QString &installedVersion) {
    // A comparison result of 1 means the listed version is the newer one: listed 2.1 against
    // installed 2.0 gives Outdated, while equal versions give UpToDate.
    if (!installedVersion.isNull() && !version_.isNull())
        state_ = TVKVersionComparison::compareDebianVersion(version_, installedVersion) == 1 ? TVKComponentState::Outdated
                                                                                            : TVKComponentState::UpToDate;
    else
        state_ = TVKComponentState::NotInstalled;
    // Stored in either case, so passing null also clears a version recorded earlier.
    installedVersion_ = installedVersion;
}

// Entries of the base keep their places, and a newer version replaces the whole entry, including
// its texts and state. On equal versions the base entry stays. Appended components are compared
// with later ones, so if the second list holds a new identifier as 1.0 and then 1.2, the result
// has one entry with 1.2. Components without an identifier are always appended.
QList<TVKSoftwareComponent> TVKSoftwareComponent::mergeComponents(const QList<TVKSoftwareComponent> &base,
                                                                  const QList<TVKSoftwareComponent> &list) {
    QList<TVKSoftwareComponent> merged = base;
    for (const TVKSoftwareComponent &component : list) {
        bool found = false;
        for (TVKSoftwareComponent &entry : merged) {
            // An absent identifier equals nothing.
            if (component.packageIdentifier_.isEmpty() || entry.packageIdentifier_ != component.packageIdentifier_)
                continue;
            if (TVKVersionComparison::compareDebianVersion(entry.version_, component.version_) == -1)
                entry = component;
            found = true;
            break;
        }
        if (!found)
            merged.append(component);
    }
    return merged;
}

// All values go into one arg() call, which fills the markers in a single pass, so a "%1" inside a
// title stays as it is. That overload takes only strings, hence the number conversions.
QString TVKSoftwareComponent::description() const {
    return QStringLiteral("<TVKSoftwareComponent: 0x%1> = {id=%2; version=%3; type=%4; solution=%5; solutionOrder=%6; "
                          "model='%7'; title='%8'; downloadURL=%9; state=%10; size=%11}")
        .arg(QString::number(quintptr(this), 16), packageIdentifier_, version_, QString::number(qint64(componentType_)),
             QString::number(qint64(solutionType_)), QString::number(solutionTypeOrder_), modelName_, title_,
             downloadURL_.toString(), QString::number(qint64(state_)), QString::number(size_));
}

} // namespace pravon
