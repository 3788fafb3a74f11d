// Reminder items for the tests of the reminders screen and its link search: a content bundle
// written to a temporary folder with the information values the test gives (home page, store
// search pattern, names, link text, a presentation page), over a component with a title and a
// description. Header-only; main thread.
#pragma once

#include "software/components/TVKSoftwareComponent.h"
#include "software/reminders/TVKReminderContentBundle.h"
#include "software/reminders/TVKReminderItem.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QVariantMap>
#include <memory>

namespace pravon::test {

class ReminderItemFixture {
public:
    // An item whose bundle carries `info` (keys of TVKReminderItem) and, when `page` is not
    // empty, an "index.html" with that text.
    TVKReminderItemRef item(const QString &title, const QVariantMap &info, const QByteArray &page = {}) {
        auto component = makeComponent(title);
        const QString path = folder_.filePath(QStringLiteral("item%1.bundle").arg(++count_));
        const QString resources = path + QLatin1Char('/') + TVKReminderContentBundle::ResourcesFolderName;
        QDir().mkpath(resources);
        QVariantMap values = info;
        if (!values.contains(TVKReminderItem::AppIconKey)) {
            // An icon of its own colour, so that rows are told apart in pictures.
            QImage icon(64, 64, QImage::Format_ARGB32);
            icon.fill(QColor::fromHsv((count_ * 67) % 360, 120, 220));
            icon.save(resources + QStringLiteral("/icon.png"));
            values.insert(TVKReminderItem::AppIconKey, QStringLiteral("icon.png"));
        }
        write(resources + QStringLiteral("/Info.json"),
              QJsonDocument(QJsonObject::fromVariantMap(values)).toJson());
        if (!page.isEmpty())
            write(resources + QLatin1Char('/') + TVKReminderItem::DefaultPresentationPage, page);
        return std::make_shared<TVKReminderItem>(component, path);
    }
    // An item without content (no bundle), as the loader gives when a package could not be had.
    TVKReminderItemRef itemWithoutContent(const QString &title) {
        return std::make_shared<TVKReminderItem>(makeComponent(title), QString());
    }
    TVKReminderItemRef storeItem(const QString &title, const QUrl &searchURL) {
        return item(title, {{TVKReminderItem::AppNameKey, title},
                            {TVKReminderItem::AppStoreSearchPatternKey, searchURL.toString()}});
    }
    TVKReminderItemRef homePageItem(const QString &title, const QString &homePage) {
        return item(title,
                    {{TVKReminderItem::AppNameKey, title}, {TVKReminderItem::AppHomePageKey, homePage}});
    }

    // A reminder package of the extra tiers with that title.
    static std::shared_ptr<TVKSoftwareComponent> makeComponent(const QString &title) {
        auto component = std::make_shared<TVKSoftwareComponent>(
            *TVKSoftwareComponent::softwareComponentWithPackageIdentifier(
                QStringLiteral("com.qz.reminder.") + title.toLower().remove(QLatin1Char(' ')),
                QStringLiteral("1.0"), TVKComponentType::ReminderPackage, TVKSolutionType::ExtraTier,
                QString()));
        component->setTitle(title);
        component->setComponentDescription(title + QStringLiteral(" from the listing"));
        return component;
    }

private:
    static void write(const QString &path, const QByteArray &bytes) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }

    QTemporaryDir folder_;
    int count_ = 0;
};

} // namespace pravon::test
