// The read-only view of one installable software item of a device (a package or application
// with its identifier and version), as the software screens, the installer, the download cache
// and the reminders read it. The value types name the kinds of package, the roles in the
// device's software set and the installation states. Any thread (values only).
#pragma once

#include <QImage>
#include <QString>
#include <QUrl>

namespace pravon {

// The kind of package ("IdentifierType" of the listing).
enum class TVKComponentType : qint64 {
    Unsupported = 0,
    InstallerPackage = 1,     // "OSXPackageMakerPackage": installed version from the package database
    ReminderPackage = 2,      // "OSXReminderPackage"
    OtherPackage = 3,         // "MACSW"
    SingleBundlePackage = 4,  // "OSXPackageMakerSingleBundlePKG"
    InstallInformation = 5,   // "OSXInstallInfo": the only kind of the baseline and update entries
};

// The component's role in the device's software set ("Type" of the listing).
enum class TVKSolutionType : qint64 {
    Unsupported = 0,
    EssentialRequired = 1, // "ESSENTIAL-REQUIRED"
    EssentialOptional = 2, // "ESSENTIAL-OPTIONAL"
    ExtraTier = 3,         // "EXTRA-TIER..." (recommended software)
    Baseline = 4,          // "MSR_BASELINE"
    Update = 5,            // "MSR_UPDATE"
};

enum class TVKComponentState : qint64 {
    Undetermined = 0, // no installed-version check yet
    NotInstalled = 1, // nothing installed, or no listed version
    Outdated = 2,     // an older version than the listed one is installed
    UpToDate = 3,     // the listed version or a newer one is installed
};

class ITVKSoftwareComponent {
public:
    virtual ~ITVKSoftwareComponent() = default;
    // Package name, or bundle identifier of an application.
    virtual QString packageIdentifier() const = 0;
    virtual QString modelName() const = 0;
    virtual QString title() const = 0;
    virtual QString componentDescription() const = 0;
    // The listed version (dotted numbers).
    virtual QString version() const = 0;
    // The lowest operating-system version the component supports.
    virtual QString minVersion() const = 0;
    virtual TVKSolutionType solutionType() const = 0;
    // Place among the extra-tier components (smaller first); 0 for the others.
    virtual quint64 solutionTypeOrder() const = 0;
    virtual TVKComponentState state() const = 0;
    // The version installed here; null when none is installed or not yet known.
    virtual QString installedVersion() const = 0;
    virtual QImage icon() const = 0;
    virtual QUrl helpURL() const = 0;
    virtual QUrl downloadURL() const = 0;
    // Package size in bytes; 0 while unknown.
    virtual quint64 size() const = 0;
    virtual TVKComponentType componentType() const = 0;
};

} // namespace pravon
