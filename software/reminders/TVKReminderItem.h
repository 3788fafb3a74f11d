// What the reminders screen shows of one recommended component: the texts, icon and page of the
// component's content bundle, falling back to the component's own values where the bundle has
// none (or where there is no bundle at all). Derived values are worked out on first use and then
// kept.
//
// The content bundle's information values carry the keys below. "AppIcon" and
// "PresentationPage" are file names, read unchanged; every other key is a localised text: a
// value found in the information values is looked up as a key in the bundle's strings table
// (the value itself when the table has no entry); without a value, the key itself is looked up
// with AbsentTextMarker as its default, and the marker coming back means the text is absent.
//
// Threads: one thread at a time (the main thread). Owns its bundle; shares the component.
#pragma once

#include "software/components/ITVKSoftwareComponent.h"
#include "software/reminders/TVKReminderContentBundle.h"

#include <QImage>
#include <QLocale>
#include <QString>
#include <memory>
#include <optional>

namespace pravon {

class TVKReminderItem {
public:
    static inline const QString AppIconKey = QStringLiteral("AppIcon");
    static inline const QString AppNameKey = QStringLiteral("AppName");
    static inline const QString AppDescriptionKey = QStringLiteral("AppDescription");
    static inline const QString PresentationPageKey = QStringLiteral("PresentationPage");
    static inline const QString ReminderTitleKey = QStringLiteral("ReminderTitle");
    static inline const QString ReminderNotesKey = QStringLiteral("ReminderNotes");
    static inline const QString AppHomePageKey = QStringLiteral("AppHomePage");
    static inline const QString AppStoreSearchPatternKey = QStringLiteral("AppStoreSearchPattern");
    static inline const QString AppLinkDescriptionKey = QStringLiteral("AppLinkDescription");
    static inline const QString AbsentTextMarker = QStringLiteral("353E3E34-CE49-48E6-91CC-BCC66400E569");
    static inline const QString DefaultPresentationPage = QStringLiteral("index.html");
    static inline const QString GenericSoftwareImageName = QStringLiteral("generic_software");
    static inline const QString CountryPattern = QStringLiteral("##cc##");
    static inline const QString LanguagePattern = QStringLiteral("##lc##");

    // Keeps the component and the path and opens the bundle at a non-empty path.
    TVKReminderItem(std::shared_ptr<const ITVKSoftwareComponent> componentDescription,
                    const QString &resourcesFolderPath);

    // "AppIcon" of the bundle, else the component's icon, else the image "generic_software".
    QImage applicationIcon() const;
    // "AppName", else the component's title, else "".
    QString applicationName() const;
    // "AppDescription", else the component's description, else "".
    QString applicationDescription() const;
    // The page named by "PresentationPage" (default "index.html") in the bundle; "" without one.
    QString presentationPath() const;
    // "ReminderTitle", else applicationName().
    QString reminderTitle() const;
    // "ReminderNotes", else applicationDescription().
    QString reminderNotes() const;
    // "AppHomePage" with the locale patterns replaced, else "".
    QString applicationHomePageLink() const;
    // "AppStoreSearchPattern" with the locale patterns replaced, else "".
    QString storeLinkSearchPattern() const;
    // "AppLinkDescription"; nullopt when absent (looked up again on each call).
    std::optional<QString> applicationLinkDescription() const;

    std::shared_ptr<const ITVKSoftwareComponent> componentDescription() const { return component_; }
    QString resourcesPath() const { return resourcesPath_; }
    // The bundle at resourcesPath(); null for an empty path.
    const TVKReminderContentBundle *resourcesBundle() const { return bundle_.get(); }

    // The localised text of a key as described above; nullopt when it is absent (always without
    // a bundle).
    std::optional<QString> localizedStringForKey(const QString &key) const;

    // Both locale patterns replaced, the country first, with the codes of `locale` (the current
    // locale unless given).
    static QString stringBySubstitutingCountryAndLangage(const QString &text);
    static QString stringBySubstitutingCountryAndLangage(const QString &text, const QLocale &locale);
    // The first occurrence of the six-character pattern (lower case), found ignoring case,
    // replaced by `replacement` in the case its letters ask for: a lower-case first letter gives
    // the replacement in lower case, else a lower-case second letter gives it capitalised, else
    // upper case.
    static QString replaceSixCharPattern(const QString &pattern, const QString &replacement,
                                         const QString &target);

private:
    std::shared_ptr<const ITVKSoftwareComponent> component_;
    QString resourcesPath_;
    std::unique_ptr<const TVKReminderContentBundle> bundle_;

    mutable std::optional<QImage> applicationIcon_;
    mutable std::optional<QString> applicationName_;
    mutable std::optional<QString> applicationDescription_;
    mutable std::optional<QString> presentationPath_;
    mutable std::optional<QString> reminderTitle_;
    mutable std::optional<QString> reminderNotes_;
    mutable std::optional<QString> applicationHomePageLink_;
    mutable std::optional<QString> storeLinkSearchPattern_;
};

using TVKReminderItemRef = std::shared_ptr<TVKReminderItem>;

} // namespace pravon
