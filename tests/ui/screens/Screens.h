// Helpers for the screen tests: a theme for the whole application, and saving a widget as a PNG.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include <QImage>
#include <QWidget>

namespace mirelo::testing {

// Gives the application the theme's palette and style, as the windowed program does at start.
void useTheme(bool dark);

// Shows the widget, lets it lay out and paint, and writes "<name>-light.png" or "<name>-dark.png" under
// the build folder's screenshots; returns the picture.
QImage saveScreenshot(QWidget& widget, const std::string& name, bool dark);

std::filesystem::path screenshotFolder();

// Runs the event loop for a while, so animations run, and then until all work posted so far is done.
void settle(int milliseconds = 50);

// Runs the event loop until every queued call, deferred rebuild and layout request posted so far (and
// those they post) has run and the widgets they released are deleted.
void drainPostedWork();

// Runs the event loop until `condition` holds or `milliseconds` have passed; says whether it holds.
bool waitFor(const std::function<bool()>& condition, int milliseconds = 30000);

}  // namespace mirelo::testing
