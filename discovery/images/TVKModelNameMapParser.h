// Reads the device-data server's model-name map ("ModelNameMapper.xml") into a dictionary from
// model name to family name: each element "Models" names a family in its attribute
// "ProductClass", and each "ModelName" inside it a model of that family (a later entry for the
// same model wins). Parse errors are not reported: the entries read before the error are the
// map. Named limits bound the input. Any one thread; owns its data and the map it builds.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <atomic>
#include <optional>

namespace pravon {

namespace TVKModelNameMapLimits {
// Larger documents are read only up to this size.
inline constexpr qsizetype MaxDocumentSize = 4 * 1024 * 1024;
// Entries beyond this number are ignored.
inline constexpr qsizetype MaxEntries = 50000;
// Longer model or family names are ignored.
inline constexpr qsizetype MaxNameLength = 512;
} // namespace TVKModelNameMapLimits

class TVKModelNameMapParser {
public:
    explicit TVKModelNameMapParser(std::optional<QByteArray> XMLData) : XMLData_(std::move(XMLData)) {}

    // The map; nullopt without data.
    std::optional<QMap<QString, QString>> convertXMLDocumentToDictionary();
    // Ends a conversion running on another thread at its next element.
    void cancelConverting() { cancelled_ = true; }

    // Parser callbacks.
    void didStartElement(const QString &name, const std::optional<QString> &productClass);
    void didEndElement(const QString &name);
    void foundCharacters(const QString &text);

private:
    std::optional<QByteArray> XMLData_;
    std::atomic<bool> cancelled_ = false;
    QString currentFamilyName_;
    std::optional<QString> currentParsedString_;
    QMap<QString, QString> convertedDictionary_;
};

} // namespace pravon
