// dualmaster_port_holder: another program that holds a serial port, as a
// terminal program would. `dualmaster_port_holder PATH` opens PATH with
// QSerialPort (so it takes Qt's lock file, as any Qt program does), says
// "held" (or "failed") and keeps it open until its input ends.
#include <QCoreApplication>
#include <QSerialPort>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: dualmaster_port_holder PATH\n";
        return 2;
    }
    QCoreApplication application(argc, argv);
    QSerialPort port;
    port.setPortName(QString::fromLocal8Bit(argv[1]));
    const bool held = port.open(QIODevice::ReadWrite);
    std::cout << (held ? "held" : "failed") << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
    }
    return held ? 0 : 1;
}
