// Read + write cycles against the virtual instrument through the real Qt
// serial channel and event pump and the window's logic. Every cycle writes
// new values and checks them in the instrument, then puts other values in
// the window, reads, and checks the instrument's on it. Prints the values
// lost, and the process's memory and threads as it goes.
//
//   soak [--cycles N] [--widgets] [--whole-log]
//     --cycles N    default 1000; a cycle takes about 0.7 s
//     --widgets     the shipped widgets window (offscreen unless
//                   QT_QPA_PLATFORM says otherwise) in place of the
//                   in-memory window
//     --whole-log   check each write in the instrument's whole log, read anew
//                   every cycle (the end-to-end tests' way), to show what
//                   that costs the measuring process

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "in_memory_soak_window.hpp"
#include "pseudo_terminal.hpp"
#include "qt_toolkit.hpp"
#include "soak_cycles.hpp"
#include "virtual_instrument.hpp"
#include "widgets_soak_window.hpp"

namespace dm::soak {
namespace {

using e2e::VirtualInstrument;

struct Options {
    int cycles = 1000;
    bool widgets = false;
    bool wholeLog = false;
};

std::optional<Options> optionsFrom(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        if (name == "--widgets") {
            options.widgets = true;
        } else if (name == "--whole-log") {
            options.wholeLog = true;
        } else if (name == "--cycles" && i + 1 < argc) {
            options.cycles = std::atoi(argv[++i]);
            if (options.cycles <= 0) {
                return std::nullopt;
            }
        } else {
            return std::nullopt;
        }
    }
    return options;
}

int connectFailed() {
    std::fprintf(stderr, "soak: could not connect to the virtual instrument\n");
    return 1;
}

int run(const Options& options, int& argc, char** argv) {
    testing_support::TemporaryFolder folder;
    const auto linkFolder = folder.path() / "ports";
    VirtualInstrument instrument(linkFolder, {"--setting-window", "0"});
    if (!instrument.ready()) {
        std::fprintf(stderr, "soak: the virtual instrument did not start\n");
        return 1;
    }
    InstrumentLogTail logTail(instrument.logFile());
    const WrittenValues writtenValues = [&] {
        return lastWrittenValuesIn(options.wholeLog ? instrument.log() : logTail.added());
    };

    if (!options.widgets) {
        QCoreApplication application(argc, argv);
        InMemorySoakWindow window(linkFolder);
        if (!window.connect(VirtualInstrument::comNumber)) {
            return connectFailed();
        }
        logTail.added();  // the handshake
        return runCycles(window, writtenValues, options.cycles);
    }

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    qt::QtToolkit toolkit(argc, argv, linkFolder, linkFolder / "claims");
    int result = 1;
    toolkit.whenShown = [&](qt::QtMainWindow& shown) {
        WidgetsSoakWindow window(shown);
        if (window.connect(VirtualInstrument::comNumber)) {
            logTail.added();  // the handshake
            result = runCycles(window, writtenValues, options.cycles);
        } else {
            result = connectFailed();
        }
        shown.close();
    };
    const int exitCode = programMain(toolkit);
    return exitCode == 0 ? result : exitCode;
}

}  // namespace
}  // namespace dm::soak

int main(int argc, char** argv) {
    const auto options = dm::soak::optionsFrom(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: soak [--cycles N] [--widgets] [--whole-log]\n");
        return 2;
    }
    return dm::soak::run(*options, argc, argv);
}
