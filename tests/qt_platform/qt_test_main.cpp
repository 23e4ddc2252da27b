#include <gtest/gtest.h>

#include <QCoreApplication>

// The event pump dispatches through the thread's Qt event dispatcher, which
// exists once there is an application object.
int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
