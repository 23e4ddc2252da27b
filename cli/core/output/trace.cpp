/*
 * Turns port events and the program's own notes into time-stamped lines on standard error.
 * Sessions report through the sink from their own threads. The trace's lock is taken first and the
 * console's inside it, so nothing run under the console's lock may call back here.
 */
#include "output/trace.hpp"

#include <cstdio>

#include "language/messages.hpp"
#include "language/texts.hpp"
#include "session/failure_messages.hpp"

namespace dm::cli {

Trace::Trace(Console& console, Language language, bool verbose)
    : console_(console), language_(language), verbose_(verbose) {}

TraceSink Trace::sink() {
    if (!verbose_) {
        return nullptr;
    }
    // The sink holds a bare pointer, so the trace must outlive each session that reports to it.
    return [this](const TraceEvent& event) { show(event); };
}

void Trace::note(const BilingualText& text) {
    if (verbose_) {
        const std::lock_guard held(lock_);
        // A note counts as something happening on every port: a failure shown before it is shown
        // again after it.
        lastPortFailure_.clear();
        line(text.in(language_));
    }
}

void Trace::show(const TraceEvent& event) {
    const std::lock_guard held(lock_);
    const std::string port = namePorts_ ? portName(event.comNumber) + " " : std::string();
    std::string& lastFailure = lastPortFailure_[event.comNumber];
    switch (event.kind) {
        case TraceEvent::Kind::sent:
            lastFailure.clear();
            line(port + fill(language_, message::traceSent, escaped(event.bytes)));
            break;
        case TraceEvent::Kind::sendRefused:
            // Events of this kind must carry an error.
            lastFailure.clear();
            line(port + fill(language_, message::traceRefused, escaped(event.bytes),
                             causeOf(*event.error)));
            break;
        case TraceEvent::Kind::received:
            lastFailure.clear();
            line(port + fill(language_, message::traceReceived, escaped(event.bytes)));
            break;
        case TraceEvent::Kind::portFailed: {
            const std::string text = fill(language_, message::tracePortFailed,
                                          portName(event.comNumber), causeOf(*event.error));
            if (text != lastFailure) {
                line(text);
                lastFailure = text;
            }
            break;
        }
    }
}

void Trace::line(const std::string& text) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    char stamp[32];
    // 12.3456 seconds gives "[   12.346] "; padding to nine places keeps the lines aligned.
    std::snprintf(stamp, sizeof stamp, "[%9.3f] ", seconds);
    console_.errorLine(std::string(stamp) + text);
}

}  // namespace dm::cli
