/*
 * Answers each question about a component by asking the content bundle first and falling back to
 * the component or to a fixed default. The getters are const but fill mutable slots through
 * cached(), so the first answer stays for the life of the item, even if the locale changes later.
 * Texts go through localizedStringForKey(), whose nullopt is what starts a fallback. Title and
 * notes fall back on the name and description getters and so fill those slots too. The two link
 * getters also put the locale's codes into the text.
 */
#include "software/reminders/TVKReminderItem.h"

#include "base/images/TVKImageNamed.h"

#include <QImageReader>

namespace pravon {

namespace {

// The codes a locale pattern is replaced with: the locale's own, or those of English in the
// United States where the locale has none (the C locale, a language without country).
QString countryCode(const QLocale &locale) {
    // The code need not be two letters: Latin America, for instance, is "419", which the later
    // change of case leaves as it is.
    const QString code = locale.territory() == QLocale::AnyTerritory
                             ? QString()
                             : QLocale::territoryToCode(locale.territory());
    return code.isEmpty() ? QStringLiteral("US") : code;
}

QString languageCode(const QLocale &locale) {
    const QLocale::Language language = locale.language();
    // The C locale is tested by itself because Qt gives "C" as its code, which would otherwise end
    // up in a link in place of "en".
    const QString code = language == QLocale::C || language == QLocale::AnyLanguage
                             ? QString()
                             : QLocale::languageToCode(language);
    return code.isEmpty() ? QStringLiteral("en") : code;
}

// Runs make only while the slot is unset. An empty string or null image also sets the slot, so a
// failed lookup is not repeated. The reference points into the item; the getters return copies of
// it.
template <typename T, typename Make> const T &cached(std::optional<T> &slot, Make make) {
    if (!slot)
        slot = make();
    return *slot;
}

} // namespace

TVKReminderItem::TVKReminderItem(std::shared_ptr<const ITVKSoftwareComponent> componentDescription,
                                 const QString &resourcesFolderPath)
    : component_(std::move(componentDescription)), resourcesPath_(resourcesFolderPath) {
    if (!resourcesPath_.isEmpty())
        bundle_ = std::make_unique<const TVKReminderContentBundle>(resourcesPath_);
}

QImage TVKReminderItem::applicationIcon() const {
    return cached(applicationIcon_, [this] {
        if (bundle_) {
            const QString name = bundle_->infoValue(AppIconKey).toString();
            const QString path = bundle_->pathForResource(name);
            if (!path.isEmpty()) {
                QImageReader reader(path);
                const QImage image = reader.read();
                // A file that exists but cannot be decoded gives a null image, and the search goes
                // on to the component's icon as if the bundle had named none.
                if (!image.isNull())
                    return image;
            }
        }
        if (component_ && !component_->icon().isNull())
            return component_->icon();
        return TVKImageNamed(GenericSoftwareImageName);
    });
}

QString TVKReminderItem::applicationName() const {
    return cached(applicationName_, [this] {
        if (std::optional<QString> text = localizedStringForKey(AppNameKey))
            return *text;
        // Only a null title is replaced; one that is empty but not null is returned as it is.
        return component_ && !component_->title().isNull() ? component_->title() : QString(QLatin1String(""));
    });
}

QString TVKReminderItem::applicationDescription() const {
    return cached(applicationDescription_, [this] {
        if (std::optional<QString> text = localizedStringForKey(AppDescriptionKey))
            return *text;
        return component_ && !component_->componentDescription().isNull() ? component_->componentDescription()
                                                                          : QString(QLatin1String(""));
    });
}

QString TVKReminderItem::presentationPath() const {
    return cached(presentationPath_, [this] {
        if (!bundle_)
            return QString(QLatin1String(""));
        const QVariant page = bundle_->infoValue(PresentationPageKey);
        // A value of another type, such as a number, or an empty string counts as no page name, so
        // "index.html" is looked for instead.
        const QString name = page.typeId() == QMetaType::QString && !page.toString().isEmpty()
                                 ? page.toString()
                                 : DefaultPresentationPage;
        const QString path = bundle_->pathForResource(name);
        return path.isEmpty() ? QString(QLatin1String("")) : path;
    });
}

QString TVKReminderItem::reminderTitle() const {
    // The argument of value_or is evaluated before the call, so applicationName() is worked out
    // and kept even when the bundle has its own title.
    return cached(reminderTitle_,
                  [this] { return localizedStringForKey(ReminderTitleKey).value_or(applicationName()); });
}

QString TVKReminderItem::reminderNotes() const {
    return cached(reminderNotes_, [this] {
        return localizedStringForKey(ReminderNotesKey).value_or(applicationDescription());
    });
}

QString TVKReminderItem::applicationHomePageLink() const {
    return cached(applicationHomePageLink_, [this] {
        const std::optional<QString> link = localizedStringForKey(AppHomePageKey);
        return link ? stringBySubstitutingCountryAndLangage(*link) : QString(QLatin1String(""));
    });
}

QString TVKReminderItem::storeLinkSearchPattern() const {
    return cached(storeLinkSearchPattern_, [this] {
        const std::optional<QString> pattern = localizedStringForKey(AppStoreSearchPatternKey);
        return pattern ? stringBySubstitutingCountryAndLangage(*pattern) : QString(QLatin1String(""));
    });
}

std::optional<QString> TVKReminderItem::applicationLinkDescription() const {
    return localizedStringForKey(AppLinkDescriptionKey);
}

std::optional<QString> TVKReminderItem::localizedStringForKey(const QString &key) const {
    if (!bundle_)
        return std::nullopt;
    const QVariant value = bundle_->infoValue(key);
    // Once the information values hold a string for the key, the result is never nullopt: with
    // AppName set to "name_key" and no such entry in the table, the name shown is "name_key". A
    // value that is not a string is passed over, and the key itself is looked up.
    if (value.typeId() == QMetaType::QString)
        return bundle_->localizedString(value.toString(), value.toString());
    const QString text = bundle_->localizedString(key, AbsentTextMarker);
    if (text == AbsentTextMarker)
        return std::nullopt;
    return text;
}

QString TVKReminderItem::stringBySubstitutingCountryAndLangage(const QString &text) {
    return stringBySubstitutingCountryAndLangage(text, QLocale());
}

QString TVKReminderItem::stringBySubstitutingCountryAndLangage(const QString &text, const QLocale &locale) {
    // For Austrian German, "/##CC##/##lc##" becomes "/AT/##lc##" and then "/AT/de". Only the first
    // occurrence of each pattern is replaced.
    const QString withCountry = replaceSixCharPattern(CountryPattern, countryCode(locale), text);
    return replaceSixCharPattern(LanguagePattern, languageCode(locale), withCountry);
}

QString TVKReminderItem::replaceSixCharPattern(const QString &pattern, const QString &replacement,
                                               const QString &target) {
    const qsizetype at = target.toLower().indexOf(pattern);
    // Lowering keeps the length of the texts these patterns live in (links); a target where it
    // would not is left alone rather than cut in the wrong place.
    if (pattern.size() != 6 || at < 0 || target.toLower().size() != target.size())
        return target;
    // The letters follow the two leading # signs. With the code "AT", "##cc##" gives "at",
    // "##Cc##" gives "At" and "##CC##" or "##cC##" give "AT" and "at". The size test above
    // guarantees that both positions lie inside the target.
    const QChar first = target.at(at + 2);
    const QChar second = target.at(at + 3);
    QString cased;
    if (first.isLower())
        cased = replacement.toLower();
    else if (second.isLower())
        cased = replacement.left(1).toUpper() + replacement.mid(1).toLower();
    else
        cased = replacement.toUpper();
    QString result = target;
    return result.replace(at, pattern.size(), cased);
}

} // namespace pravon
