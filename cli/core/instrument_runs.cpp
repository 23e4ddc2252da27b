#include "instrument_runs.hpp"

namespace dm::cli {

namespace {

// Whenever the handshake put the instrument in setting mode, the run ends
// with the working command, unless Ctrl+C ended it: an interrupted run sends
// nothing more, as closing the window does not. A working command that did
// not go out fails a run that had not failed otherwise.
void returnToWorking(PortSession& session, RunResult& run) {
    run.state = session.writeState();
    if (!session.owesWorkingCommand() ||
        (run.failure && run.failure->kind == FailureKind::interrupted)) {
        return;
    }
    std::optional<Failure> working = session.backToWorking();
    if (!working) {
        run.working = session.workingAcknowledged() ? RunResult::Working::acknowledged
                                                    : RunResult::Working::unacknowledged;
        return;
    }
    run.working = RunResult::Working::notSent;
    if (!run.failure) {
        run.failure = std::move(working);
    } else if (working->kind == FailureKind::workingNotSent) {
        run.leftInSettingMode = true;
    }
}

}  // namespace

RunResult readInstrument(PortSession& session) {
    RunResult run;
    ConnectResult connected = session.connect();
    run.version = connected.instrument.version;
    run.failure = std::move(connected.failure);
    if (!run.failure) {
        run.instrument = connected.instrument;
    }
    returnToWorking(session, run);
    return run;
}

RunResult configureInstrument(PortSession& session, const Profile& profile) {
    RunResult run;
    session.resetWriteState();
    ConnectResult connected = session.connect();
    run.version = connected.instrument.version;
    run.failure = std::move(connected.failure);
    run.connected = !run.failure;
    if (!run.failure) {
        WriteResult written = session.writeAndVerify(connected.instrument.values, profile);
        run.written = written.written;
        if (!written.failure || written.failure->kind == FailureKind::readBackDiffers) {
            run.readBack = written.readBack;
        }
        run.failure = std::move(written.failure);
        if (!run.failure) {
            run.instrument = InstrumentValues{connected.instrument.version, written.readBack};
        }
    }
    returnToWorking(session, run);
    return run;
}

}  // namespace dm::cli
