#pragma once

namespace dm::cli {

// The program's exit codes, as the manual lists them.
enum class ExitCode {
    done = 0,
    badUsage = 1,  // bad arguments or a bad profile; nothing was sent
    // Port missing, busy or unopenable; no claim can be held; a station port
    // named that was not served, or a station that served nothing because
    // its ports were held by another program.
    portProblem = 2,
    instrumentSilent = 3,  // not in setting mode, silent, or an unusable reply
    readBackDiffers = 4,   // the instrument did not take every value written
    // Read or configured, but the working command did not go out: the
    // instrument stays in setting mode until it is powered off.
    workingNotSent = 5,
    // The output or the record was not written (a full disk, a closed or
    // broken standard output, a database that took it nowhere): what was
    // done is not known to whoever reads it, and the line stops.
    recordNotWritten = 6,
    interrupted = 130,  // Ctrl+C
};

inline int toInt(ExitCode code) { return static_cast<int>(code); }

}  // namespace dm::cli
