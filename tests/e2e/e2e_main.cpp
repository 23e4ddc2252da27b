#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
    // The Qt event pump and serial port need the application object.
    QCoreApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
