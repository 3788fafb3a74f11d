/*
 * Streams the XML model-name map into a dictionary from model name to family name. The start of a
 * Models element sets the current family, text inside a ModelName element is gathered, and the end
 * of that element stores the pair: " A1 " under the ProductClass "F" stores "A1" with "F".
 */
#include "discovery/images/TVKModelNameMapParser.h"

#include <QXmlStreamReader>

namespace pravon {

namespace {
const QString ModelsElement = QStringLiteral("Models");
const QString ModelNameElement = QStringLiteral("ModelName");
const QString ProductClassAttribute = QStringLiteral("ProductClass");
} // namespace

std::optional<QMap<QString, QString>> TVKModelNameMapParser::convertXMLDocumentToDictionary() {
    if (!XMLData_)
        return std::nullopt;
    convertedDictionary_.clear();
    currentFamilyName_.clear();
    currentParsedString_.reset();
    QXmlStreamReader reader(XMLData_->left(TVKModelNameMapLimits::MaxDocumentSize));
    // atEnd() also turns true on an XML error, so a malformed document, or one cut at
    // MaxDocumentSize, gives the pairs read before that point.
    while (!reader.atEnd() && !cancelled_) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            std::optional<QString> productClass;
            if (reader.attributes().hasAttribute(ProductClassAttribute))
                productClass = reader.attributes().value(ProductClassAttribute).toString();
            didStartElement(reader.name().toString(), productClass);
            break;
        }
        case QXmlStreamReader::EndElement:
            didEndElement(reader.name().toString());
            break;
        case QXmlStreamReader::Characters:
            foundCharacters(reader.text().toString());
            break;
        default:
            break;
        }
    }
    return convertedDictionary_;
}

void TVKModelNameMapParser::didStartElement(const QString &name, const std::optional<QString> &productClass) {
    if (name == ModelsElement) {
        // An overlong family name becomes empty, so its models are skipped and not filed under an
        // earlier family.
        if (productClass)
            currentFamilyName_ = productClass->size() <= TVKModelNameMapLimits::MaxNameLength ? *productClass : QString();
    } else if (name == ModelNameElement) {
        currentParsedString_ = QString();
    }
}

void TVKModelNameMapParser::didEndElement(const QString &name) {
    if (name == ModelNameElement) {
        const QString model = currentParsedString_.value_or(QString()).trimmed();
        currentParsedString_.reset();
        // Once MaxEntries models are held, new ones are dropped, but a known model can still be
        // given another family; the last entry wins.
        if (!model.isEmpty() && !currentFamilyName_.isEmpty() &&
            model.size() <= TVKModelNameMapLimits::MaxNameLength &&
            (convertedDictionary_.size() < TVKModelNameMapLimits::MaxEntries || convertedDictionary_.contains(model)))
            convertedDictionary_.insert(model, currentFamilyName_);
    } else if (name == ModelsElement) {
        currentFamilyName_.clear();
    }
}

void TVKModelNameMapParser::foundCharacters(const QString &text) {
    // The string is set only between the start and end of a ModelName element, so text elsewhere,
    // such as indentation, is ignored. One name may arrive in several pieces, hence the append.
    if (!currentParsedString_)
        return;
    // Kept to a bounded length; anything longer than a name may be is dropped at the end.
    currentParsedString_->append(text);
    if (currentParsedString_->size() > 4 * TVKModelNameMapLimits::MaxNameLength)
        currentParsedString_->truncate(4 * TVKModelNameMapLimits::MaxNameLength);
}

} // namespace pravon
