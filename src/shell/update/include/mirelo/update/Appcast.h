// The update feed's XML form and its reader.
//
//   <feed xmlns:mirelo="https://mirelo.app/xml/feed">
//     <item>
//       <version>120</version> <displayVersion>1.2.0</displayVersion>
//       <description>…</description> <releaseNotesLink>https://…</releaseNotesLink>
//       <link>https://…</link> <informationOnly/>
//       <enclosure url="https://…/Mirelo-1.2.0.tar.gz" length="123" signature="base64"/>
//       <mirelo:releaseNotes-ja>…</mirelo:releaseNotes-ja>
//     </item>
//   </feed>
#pragma once

#include <string>
#include <variant>
#include <vector>

#include <QByteArray>

#include "mirelo/update/UpdateTypes.h"

namespace mirelo::update {

struct AppcastParseError {
    std::string message;
};

// Refuses any document type declaration, so no entity is ever defined or expanded.
std::variant<std::vector<AppcastItem>, AppcastParseError> parseAppcast(const QByteArray& xml);

}  // namespace mirelo::update
