// Reminder content made at test time: a content bundle folder (its info values, strings tables,
// page and icon), its SHA256SUMS manifest made by the sha256sum tool and signed by a test
// identity, and zip archives of folders. Test thread only.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

namespace pravon::test {

class TestSigningIdentity;

struct ReminderContentFixtures {
    // Writes a file, making its folders.
    static bool writeFile(const QString &path, const QByteArray &bytes);
    // A bundle at `path`: resources/Info.json holds `info` plus the identifier and short version
    // (when not empty); `files` (paths relative to the bundle) are written as given.
    static bool makeBundle(const QString &path, const QString &identifier, const QString &version,
                           const QJsonObject &info = {}, const QMap<QString, QByteArray> &files = {});
    // The manifest of every file of the bundle, signed by `signer` (its issuer's certificate
    // carried along when given).
    static bool signBundle(const QString &path, const TestSigningIdentity &signer,
                           const TestSigningIdentity *issuer = nullptr);
    // A zip archive of the folder's contents, entry names relative to the folder.
    static bool zipFolder(const QString &folder, const QString &zipPath);
    // A small PNG image of one colour.
    static QByteArray pngImage(int size, unsigned colour);
};

} // namespace pravon::test
