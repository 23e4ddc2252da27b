/*
 * Puts the outcome of instrument runs before a person: values go to standard output line by line,
 * while a failed run is told on standard error and turned into an exit code. Under JSON the
 * failure also goes to standard output, ahead of the lines for a person. While an instrument is
 * awaited, a callback feeds the console's progress line and the trace; it keeps a reference to the
 * context, which must outlive it.
 */
#include "output/run_output.hpp"

#include <array>
#include <memory>

#include "language/messages.hpp"
#include "language/texts.hpp"
#include "profiles/profile.hpp"
#include "session/failure_messages.hpp"
#include "session/failure_report.hpp"
#include "support/gbk.hpp"
#include "support/literals.hpp"

namespace dm::cli {

namespace {

void printLabelled(const CliContext& context, TextView label, std::string_view key,
                   const Text& value) {
    // Label and value arrive in GBK and are decoded first; the value's control characters are
    // escaped after that, on the UTF-8 text.
    const BilingualText name{gbkToUtf8(label), std::string(key)};
    context.console.printLine(fill(context.language, message::labelledValue, name,
                                   withControlsEscaped(gbkToUtf8(value))));
}

}  // namespace

void printValues(const CliContext& context, const InstrumentValues& instrument) {
    printLabelled(context, literal::versionLabel, versionKey, instrument.version);
    // One index serves both tables, so parameterTable and the instrument's values must keep the
    // same order.
    for (std::size_t field = 0; field < parameterCount; ++field) {
        printLabelled(context, parameterTable[field].label, parameterTable[field].key,
                      instrument.values[field]);
    }
}

int reportRun(const CliContext& context, const RunResult& run, RunKind kind) {
    if (!run.failure) {
        return toInt(ExitCode::done);
    }
    const Failure& failure = *run.failure;
    Console& console = context.console;
    // An interruption has its own words, and for a write they already include the state reached;
    // other failures get theirs from messageOf.
    const BilingualText message =
        failure.kind == FailureKind::interrupted
            ? (kind == RunKind::write ? fill(message::interruptedLine, describe(run.state))
                                      : fill(message::interrupted))
            : messageOf(failure, context.platform.facts);
    if (context.json) {
        console.printJson(failureJson(
            {machineWord(failure.kind), message, exitCodeOf(failure.kind), failure.comNumber,
             kind == RunKind::write ? std::optional(run.state) : std::nullopt},
            context.language));
    }
    // Returns early, because an interrupted write has its state in the message and the lines below
    // would say it twice.
    if (failure.kind == FailureKind::interrupted) {
        console.errorLine(context.say(message));
        return toInt(ExitCode::interrupted);
    }
    console.errorLine(fill(context.language, message::errorLine, message));
    // A read-back that differs has said it all; so has a write that is done
    // but for the working command.
    if (kind == RunKind::write && failure.kind != FailureKind::readBackDiffers &&
        failure.kind != FailureKind::workingNotSent) {
        console.errorLine(context.say(describe(run.state)));
    }
    if (run.leftInSettingMode) {
        console.errorLine(fill(context.language, message::leftInSettingMode));
    }
    return toInt(exitCodeOf(failure.kind));
}

WaitProgress showWaiting(const CliContext& context, std::int32_t comNumber) {
    // Copies of the callback share this memory, and its const call operator can still change it
    // through the pointer. It starts empty, which differs from both true and false, so the first
    // call leaves a trace note whichever way the port stands.
    auto presentBefore = std::make_shared<std::optional<bool>>();
    return [&context, comNumber, presentBefore](const WaitState& state) {
        const std::string port = portName(comNumber);
        const BilingualText what = state.portPresent ? fill(message::waitingForSettingMode, port)
                                                     : fill(message::waitingForPort, port);
        if (*presentBefore != state.portPresent) {
            context.trace.note(what);
            *presentBefore = state.portPresent;
        }
        const auto waited = state.waited.count();
        context.console.progress(
            state.left
                ? fill(context.language, message::waitedSoFarOf, what, waited, state.left->count())
                : fill(context.language, message::waitedSoFar, what, waited));
        return true;
    };
}

}  // namespace dm::cli
