// The screen tests' entry: a private Xvfb, the xcb platform at scale 1, DejaVu fonts, then the tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>

#include <QApplication>
#include <QFont>

#include "TempDir.h"
#include "XvfbServer.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (as ctest does to find them) needs no display.
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

    std::unique_ptr<mirelo::testing::XvfbServer> server;
    try {
        // The placement tests run again on small screens; the rest use the default one.
        const char* size = std::getenv("MIRELO_TEST_SCREEN");
        server = std::make_unique<mirelo::testing::XvfbServer>(size && *size ? size : "1600x1200");
    } catch (const std::exception& error) {
        std::cerr << error.what() << '\n';
        return 1;
    }
    mirelo::testing::TempDir runtime;
    std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all);
    ::setenv("DISPLAY", server->display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("QT_SCALE_FACTOR", "1", 1);
    ::setenv("QT_XCB_GL_INTEGRATION", "none", 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    // No desktop around the server: no session bus, no portal, no desktop theme plugin.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/mirelo-test-bus", 1);
    ::unsetenv("QT_QPA_PLATFORMTHEME");
    ::unsetenv("XDG_CURRENT_DESKTOP");
    ::unsetenv("QT_ENABLE_HIGHDPI_SCALING");
    ::unsetenv("QT_SCREEN_SCALE_FACTORS");

    QApplication application(argc, argv);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    QApplication::setFont(font);
    return RUN_ALL_TESTS();
}
