#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSerialPort>
#include <iostream>
#include <string>

// Besides running the tests, the executable stands in for another program
// that holds a port: `--hold-port PATH` opens PATH with QSerialPort, says
// "held" (or "failed") and keeps it open until its input ends.
int holdPort(const char* path) {
    QSerialPort port;
    port.setPortName(QString::fromLocal8Bit(path));
    const bool held = port.open(QIODevice::ReadWrite);
    std::cout << (held ? "held" : "failed") << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
    }
    return held ? 0 : 1;
}

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--hold-port") {
        return holdPort(argv[2]);
    }
    // The Qt event pump and serial port need the application object.
    QCoreApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
