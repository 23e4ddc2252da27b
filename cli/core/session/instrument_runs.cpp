#include "session/instrument_runs.hpp"

#include "support/gbk.hpp"

namespace dm::cli {

namespace {

// Whenever the run put the instrument in setting mode, it ends with the
// working command, also after Ctrl+C: an instrument is never left in setting
// mode by a run that could still say so. An unplugged one has no instrument
// to send it to (whatever is on the port now is another). A working command
// that did not go out fails a run that had not failed otherwise.
void returnToWorking(PortSession& session, RunResult& run) {
    run.state = session.writeState();
    if (!session.owesWorkingCommand() ||
        (run.failure && run.failure->kind == FailureKind::unplugged)) {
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

RunResult configureInstrument(PortSession& session, const Profile& profile, VersionCheck check) {
    RunResult run;
    session.resetWriteState();
    ConnectResult connected = session.connect();
    run.version = connected.instrument.version;
    run.failure = std::move(connected.failure);
    run.connected = !run.failure;
    if (!run.failure && check == VersionCheck::profiles && profile.version &&
        gbkToUtf8(connected.instrument.version) != *profile.version) {
        run.failure =
            Failure::of(FailureKind::versionDiffers, session.comNumber(), Exchange::version);
        run.failure->reply = connected.instrument.version;
        run.failure->profileVersion = *profile.version;
    }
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
