// The about page: the logo, name and description, the running version with an update check, the web link.
#include <QDesktopServices>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

#include "SettingsParts.h"
#include "mirelo/ui/kit/ButtonStyles.h"
#include "mirelo/ui/kit/Containers.h"
#include "mirelo/ui/kit/Fonts.h"
#include "mirelo/ui/kit/Icons.h"
#include "mirelo/ui/kit/SettingRow.h"
#include "mirelo/ui/kit/TextLabel.h"
#include "mirelo/ui/presets/PresetControls.h"
#include "mirelo/ui/settings/SettingsWindow.h"

namespace mirelo::ui::settings {

// Builds the page as one column, from the header through the version card to an optional link.
// Texts and the version line are read once while building, whereas the update check and the
// browser start only on a click. The update button keeps a reference to the host, so the host must
// outlive the page.
QWidget* aboutPage(SettingsWindow& window) {
    SettingsHost& host = window.host();
    const app::AppPreferences& prefs = host.preferences();
    QVBoxLayout* column = nullptr;
    QWidget* page = newPage(column, 28);
    // Adds 12 to the 28 handed to newPage; the 28 is written in both places and has to change in
    // both.
    column->addSpacing(40 - 28);

    auto* header = new QVBoxLayout;
    header->setSpacing(14);
    // The logo is the program's own icon, in its own colours; without it the header starts with the name.
    if (Icons::installed().has("mirelo")) {
        auto* logo = new QLabel;
        logo->setObjectName(QStringLiteral("logo"));
        // The pixel ratio is read from the page once, at build time, while the fixed size below
        // keeps the layout at 112 by 112 whatever the ratio is.
        logo->setPixmap(Icons::installed().picture("mirelo", 112, page->devicePixelRatioF()));
        logo->setFixedSize(112, 112);
        header->addWidget(logo, 0, Qt::AlignHCenter);
    }
    header->addWidget(new TextLabel("Mirelo", kitFont(32, QFont::DemiBold)), 0, Qt::AlignHCenter);
    header->addWidget(new TextLabel(text(prefs, "product_description"), kitFont(13), Theme::secondary), 0,
                      Qt::AlignHCenter);
    column->addLayout(header);

    auto* check = pillButton(
        text(prefs, "check_updates"), [&host] { host.checkForUpdates(); }, true);
    auto* card =
        new Card(new SettingRow(QString::fromStdString(host.versionLine()), text(prefs, "current_version"), check));
    auto* cardRow = new QHBoxLayout;
    cardRow->setContentsMargins(38, 0, 38, 0);
    cardRow->addWidget(card);
    column->addLayout(cardRow);

    // Without an address the page simply ends after the card.
    if (const auto address = host.webAddress()) {
        auto* link = new TextHoverButton(presets::buttonText(text(prefs, "local_development"), kitFont(11)));
        // The lambda takes its own copy of the URL, because address is gone when this block ends,
        // long before a click.
        const QUrl url(QString::fromStdString(*address));
        QObject::connect(link, &QAbstractButton::clicked, link, [url] { QDesktopServices::openUrl(url); });
        column->addWidget(link, 0, Qt::AlignHCenter);
    }
    return page;
}

}  // namespace mirelo::ui::settings
