// dualmaster: the setup tool's window on Qt widgets.
#include "qt_toolkit.hpp"

int main(int argc, char** argv) {
    dm::qt::QtToolkit toolkit(argc, argv);
    return dm::programMain(toolkit);
}
