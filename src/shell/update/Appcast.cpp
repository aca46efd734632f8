// Reads the update feed with a streaming reader that never sees a document type, so never an entity.
#include "mirelo/update/Appcast.h"

#include <QXmlStreamReader>

namespace mirelo::update {
namespace {

// Nested markup is flattened into the text instead of raising an error. The reader ends on the
// element's closing tag, so the loop in readItem continues with the next sibling.
std::string text(QXmlStreamReader& reader) {
    return reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed().toStdString();
}

// Each branch must consume its element to the end, by text() or skipCurrentElement(); otherwise
// the next pass would take a child for a field of the item.
AppcastItem readItem(QXmlStreamReader& reader) {
    AppcastItem item;
    while (reader.readNextStartElement()) {
        const QStringView name = reader.qualifiedName();
        if (name == u"version") {
            item.versionString = text(reader);
        } else if (name == u"displayVersion") {
            item.displayVersionString = text(reader);
        } else if (name == u"description") {
            item.itemDescription = text(reader);
        } else if (name == u"releaseNotesLink") {
            item.releaseNotesURL = QUrl(QString::fromStdString(text(reader)), QUrl::StrictMode);
        } else if (name == u"link") {
            item.infoURL = QUrl(QString::fromStdString(text(reader)), QUrl::StrictMode);
        } else if (name == u"informationOnly") {
            // The element's presence alone sets the flag; whatever it contains is skipped.
            item.informationOnly = true;
            reader.skipCurrentElement();
        } else if (name == u"enclosure") {
            const auto attributes = reader.attributes();
            item.fileURL = QUrl(attributes.value(QLatin1String("url")).toString(), QUrl::StrictMode);
            bool ok = false;
            const auto length = attributes.value(QLatin1String("length")).toULongLong(&ok);
            // A missing or unreadable length becomes 0, which FeedUpdater::offer refuses for an
            // item it would download.
            item.length = ok ? length : 0;
            item.edSignature = attributes.value(QLatin1String("signature")).toString().trimmed().toStdString();
            reader.skipCurrentElement();
        } else {
            const std::string key = name.toString().toStdString();
            item.properties[key] = text(reader);
        }
    }
    // Filled in after the loop because the fields may come in any order.
    if (item.displayVersionString.empty()) item.displayVersionString = item.versionString;
    return item;
}

}  // namespace

std::variant<std::vector<AppcastItem>, AppcastParseError> parseAppcast(const QByteArray& xml) {
    QXmlStreamReader reader(xml);
    reader.setNamespaceProcessing(true);
    std::vector<AppcastItem> items;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference) {
            return AppcastParseError{"the feed declares a document type"};
        }
        if (token == QXmlStreamReader::StartElement && reader.qualifiedName() == u"item") {
            AppcastItem item = readItem(reader);
            // A broken item ends the whole parse: the check after the loop returns the error, and
            // the items read so far are dropped.
            if (reader.hasError()) break;
            // Without a version an item cannot be ranked, so it is left out. A feed with no usable
            // item gives an empty list, not an error.
            if (!item.versionString.empty()) items.push_back(std::move(item));
        }
    }
    if (reader.hasError()) return AppcastParseError{reader.errorString().toStdString()};
    return items;
}

}  // namespace mirelo::update
