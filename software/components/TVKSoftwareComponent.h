// One installable software item of a device as the software listing describes it, and the
// listing's parse: the service's JSON array becomes components (a component exists only when
// its identifier, version and types form a valid combination), texts are normalised, the state
// follows from the installed version, and lists merge by identifier keeping the newer version.
//
// A plain value (copyable); any thread. The listing parse reads outside input: it is bounded by
// MaxListingBytes and never fails on a single bad element.
#pragma once

#include "platform/foundation/Error.h"
#include "software/components/ITVKSoftwareComponent.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <optional>

namespace pravon {

class TVKSoftwareComponent : public ITVKSoftwareComponent {
public:
    static inline const QString ErrorDomain = QStringLiteral("com.qz.software_installation");
    enum ErrorCode {
        // The body is no JSON (the decoding error is the underlying error), or the array held
        // only elements that are no objects (no user information).
        InvalidListingError = 7,
        // Nothing was built and at least one element was "NOT SUPPORTED".
        NotSupportedError = 8,
    };
    // Larger listing bodies are refused as undecodable.
    static constexpr qsizetype MaxListingBytes = 4 * 1024 * 1024;

    // A component, or nullopt when the combination is not valid: the baseline and update
    // roles need the install-information kind (identifier and version may then be empty); every
    // other component needs a non-empty identifier and version, a kind 1..5 and a role 1..3.
    static std::optional<TVKSoftwareComponent> softwareComponentWithPackageIdentifier(
        const QString &packageIdentifier, const QString &version, TVKComponentType componentType,
        TVKSolutionType solutionType, const QString &minOSVersion);

    // The outcome of parsing a listing: the components in array order (empty for "none") and
    // the error, when there is one (never both).
    struct Listing {
        QList<TVKSoftwareComponent> components;
        std::optional<Error> error;
    };
    // The listing body (may be empty). A decoded value that is no array counts as an empty one.
    static Listing softwareComponentsWithDorskJSONPayload(const QByteArray &payload);
    // One listing element; nullopt when it does not make a valid component.
    static std::optional<TVKSoftwareComponent> softwareComponentWithDorskJSONComponent(const QJsonObject &json);

    static TVKComponentType componentTypeFromString(const QString &text);
    static TVKSolutionType solutionTypeFromString(const QString &text);
    // The normalised string value of a key; a null string when the value is no JSON string.
    static QString stringForKey(const QString &key, const QJsonObject &json);
    // The URL of a key's string value; an empty URL when the value is absent, empty or no URL.
    // URL values keep their percent escapes (decoding them would change the address).
    static QUrl URLForKey(const QString &key, const QJsonObject &json);
    // Trims white space, cuts trailing "\r" and "\n" escape texts (backslash and letter), then
    // decodes percent escapes and HTML character references.
    static QString normalizeString(const QString &text);
    // The same without the percent decoding, for URL values.
    static QString normalizeURLString(const QString &text);

    // The base list with the other merged in: an entry with the same identifier is replaced only
    // by a newer version; a component with a new identifier is appended.
    static QList<TVKSoftwareComponent> mergeComponents(const QList<TVKSoftwareComponent> &base,
                                                       const QList<TVKSoftwareComponent> &list);

    // Sets the state (compared with the listed version) and the installed version (null: none).
    void updateStateForInstalledVersion(const QString &installedVersion);

    bool isExtraTier() const { return solutionType_ == TVKSolutionType::ExtraTier; }
    bool isRequired() const { return solutionType_ == TVKSolutionType::EssentialRequired; }
    bool isEssentialOptional() const { return solutionType_ == TVKSolutionType::EssentialOptional; }
    bool isSupported() const { return !packageIdentifier_.isEmpty(); }
    bool isEssentialSoftware() const;

    // ITVKSoftwareComponent
    QString packageIdentifier() const override { return packageIdentifier_; }
    QString modelName() const override { return modelName_; }
    QString title() const override { return title_; }
    QString componentDescription() const override { return componentDescription_; }
    QString version() const override { return version_; }
    QString minVersion() const override { return minVersion_; }
    TVKSolutionType solutionType() const override { return solutionType_; }
    quint64 solutionTypeOrder() const override { return solutionTypeOrder_; }
    TVKComponentState state() const override { return state_; }
    QString installedVersion() const override { return installedVersion_; }
    QImage icon() const override { return icon_; }
    QUrl helpURL() const override { return helpURL_; }
    QUrl downloadURL() const override { return downloadURL_; }
    quint64 size() const override { return size_; }
    TVKComponentType componentType() const override { return componentType_; }

    void setSolutionTypeOrder(quint64 order) { solutionTypeOrder_ = order; }
    void setModelName(const QString &name) { modelName_ = name; }
    void setTitle(const QString &title) { title_ = title; }
    void setComponentDescription(const QString &description) { componentDescription_ = description; }
    void setState(TVKComponentState state) { state_ = state; }
    void setInstalledVersion(const QString &version) { installedVersion_ = version; }
    void setIcon(const QImage &icon) { icon_ = icon; }
    void setHelpURL(const QUrl &url) { helpURL_ = url; }
    void setDownloadURL(const QUrl &url) { downloadURL_ = url; }
    void setSize(quint64 size) { size_ = size; }

    // The log form: "<TVKSoftwareComponent: 0x...> = {id=...; version=...; ...}".
    QString description() const;

private:
    TVKSoftwareComponent() = default;

    QString packageIdentifier_;
    QString version_;
    TVKComponentType componentType_ = TVKComponentType::Unsupported;
    TVKSolutionType solutionType_ = TVKSolutionType::Unsupported;
    QString minVersion_;
    quint64 solutionTypeOrder_ = 0;
    QString modelName_;
    QString title_;
    QString componentDescription_;
    TVKComponentState state_ = TVKComponentState::Undetermined;
    QString installedVersion_;
    QImage icon_;
    QUrl helpURL_;
    QUrl downloadURL_;
    quint64 size_ = 0;
};

} // namespace pravon
