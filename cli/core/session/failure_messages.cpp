/*
 * Puts a typed failure into Chinese and English at once, leaving the choice of language to the
 * caller. messageOf picks the wording by kind and hands port errors, silence, bad replies and
 * differing values to a helper each. Port errors and an unsent working command also pass through
 * causeOf, which joins the device, the words for the error and its code. Text from the instrument
 * is escaped before it enters a message.
 */
#include "session/failure_messages.hpp"

#include "language/messages.hpp"
#include "language/texts.hpp"
#include "profiles/profile.hpp"

namespace dm::cli {

namespace {

// Linux gives serial devices to this group unless the device says otherwise.
constexpr std::string_view usualSerialGroup = "dialout";

// Needs failure.cause to be set, as portFailure does; a port failure built with Failure::of alone
// has none, and the dereference below would be undefined.
BilingualText portMessage(const Failure& failure, const PortFacts& facts) {
    const std::string port = portName(failure.comNumber);
    const ChannelError& error = *failure.cause;
    const BilingualText cause = causeOf(error);
    switch (failure.kind) {
        case FailureKind::portMissing:
            // Without a code of the system's, the words are the platform
            // layer's own, in English: a line keeps to one language.
            return error.code == 0 ? fill(message::portMissingNoCause, port)
                                   : fill(message::portMissing, port, cause);
        case FailureKind::portBusy:
            // A refused claim is told without the cause, naming the holding process if it is
            // known. A port the system calls busy keeps the cause beside the process.
            if (failure.claimRefused) {
                return error.holderProcess
                           ? fill(message::claimedByProcess, *error.holderProcess, port)
                           : fill(message::claimed, port);
            }
            return error.holderProcess
                       ? fill(message::busyByProcess, port, *error.holderProcess, cause)
                       : fill(message::busy, port, cause);
        case FailureKind::accessDenied:
            // An unset function means that no group decides, so the message names none. A function
            // that is set but returns nothing for this device falls back to usualSerialGroup.
            if (facts.deviceGroupOf) {
                const std::string group =
                    facts.deviceGroupOf(error.device).value_or(std::string(usualSerialGroup));
                return fill(message::accessDeniedGroup, port, cause, group, group);
            }
            return fill(message::accessDenied, port, cause);
        case FailureKind::unplugged:
            return fill(message::unplugged, port, cause);
        default:
            return fill(message::portFailed, port, cause);
    }
}

BilingualText silenceMessage(const Failure& failure) {
    const std::string port = portName(failure.comNumber);
    switch (failure.during) {
        case Exchange::probe:
        case Exchange::setting:
            return fill(message::silentToSetting, port);
        case Exchange::version:
            return fill(message::silentToVersion, port);
        case Exchange::write:
            return fill(message::silentToWrite, port);
        // Query, read, readBack and working share the query's wording.
        default:
            return fill(message::silentToQuery, port);
    }
}

// For fewValues, a reply with 7 values passes 7 and parameterCount, so the user sees how many came
// against how many were due. For unknownValue, bad.field has to be a valid index into
// parameterTable, since it is not checked here.
BilingualText badReplyMessage(const BadReply& bad) {
    const std::string reply = escaped(bad.reply);
    switch (bad.problem) {
        case BadReply::Problem::noPrefix:
            return fill(message::noParameterReply, reply);
        case BadReply::Problem::fewValues:
            return fill(message::fewValues, bad.valuesCarried, parameterCount, reply);
        case BadReply::Problem::unknownValue:
            return fill(message::unknownValue, parameterTable[bad.field].key, reply);
    }
    return fill(message::noParameterReply, reply);
}

// Builds one list for both languages, then wraps it in a single message. Two differences A and B
// become "A；B" in Chinese and "A; B" in English.
BilingualText differencesMessage(const Failure& failure) {
    BilingualText list;
    for (const Difference& difference : failure.differences) {
        const BilingualText item =
            fill(message::difference, parameterTable[difference.field].key,
                 shortened(escaped(difference.written)), shortened(escaped(difference.readBack)));
        // The Chinese text alone decides on the separator for both languages, as both grow by one
        // item per pass.
        if (!list.chinese.empty()) {
            list.chinese += "；";
            list.english += "; ";
        }
        list.chinese += item.chinese;
        list.english += item.english;
    }
    return fill(message::notTaken, list);
}

}  // namespace

namespace {

// The words of a cause that came from the platform layer itself rather than
// from the system (no code): said in the run's language where the kind tells
// them, so that a line keeps to one language; none where the message says it
// already (the process that holds the port).
std::optional<BilingualText> ownWordsOf(const ChannelError& error) {
    // The result has three meanings for causeOf: nullopt sends it to the system's text, filled
    // words replace that text, and empty words mean that nothing but the device is left to say. A
    // code other than 0 always takes the first way, even for writeTimedOut.
    if (error.code != 0) {
        return std::nullopt;
    }
    if (error.kind == ChannelError::Kind::writeTimedOut) {
        return fill(message::writeNotFinished);
    }
    if (error.kind == ChannelError::Kind::portBusy && error.holderProcess) {
        return BilingualText{};
    }
    return std::nullopt;
}

}  // namespace

// The device and the code are each left out when absent. Device "/dev/ttyUSB0" with text
// "Permission denied" and code 13 gives all three through causeWithCode; the same error without a
// device goes through systemError. System text is used unchanged for both languages.
BilingualText causeOf(const ChannelError& error) {
    const std::string where = withControlsEscaped(error.device);
    if (const std::optional<BilingualText> own = ownWordsOf(error)) {
        if (where.empty() || own->chinese.empty()) {
            // Empty words give the device alone, which is an empty cause when the device is empty
            // too; this keeps causeAt from being filled with a blank half.
            return own->chinese.empty() ? BilingualText{where, where} : *own;
        }
        return fill(message::causeAt, where, *own);
    }
    // A platform that gave no words gives at least its code.
    const std::string text = error.systemText.empty() && error.code == 0
                                 ? std::string("?")
                                 : withControlsEscaped(error.systemText);
    // "?" can appear only without a code: empty text with code 5 stays empty, and the 5 speaks for
    // it.
    if (where.empty()) {
        return error.code != 0 ? fill(message::systemError, text, error.code)
                               : BilingualText{text, text};
    }
    return error.code != 0 ? fill(message::causeWithCode, where, text, error.code)
                           : fill(message::causeAt, where, text);
}

// Each kind relies on the fields its maker filled: the port kinds on cause, badReply on
// failure.badReply, which is dereferenced unchecked. A new kind needs its case here as well as in
// exitCodeOf and machineWord.
BilingualText messageOf(const Failure& failure, const PortFacts& facts) {
    switch (failure.kind) {
        case FailureKind::portMissing:
        case FailureKind::portBusy:
        case FailureKind::accessDenied:
        case FailureKind::portFailed:
        case FailureKind::unplugged:
            return portMessage(failure, facts);
        case FailureKind::notInSettingMode:
            return fill(message::notInSettingMode, portName(failure.comNumber),
                        shortened(escaped(failure.reply)));
        case FailureKind::instrumentSilent:
            return silenceMessage(failure);
        case FailureKind::badReply:
            return badReplyMessage(*failure.badReply);
        case FailureKind::versionDiffers:
            return fill(message::versionDiffers, portName(failure.comNumber),
                        shortened(escaped(failure.reply)), shortened(failure.profileVersion));
        case FailureKind::readBackDiffers:
            return differencesMessage(failure);
        case FailureKind::workingNotSent:
            // Unlike for the port kinds, the cause may be missing here; the message then gets
            // empty text in its place.
            return fill(message::workingNotSent, portName(failure.comNumber),
                        failure.cause ? causeOf(*failure.cause) : BilingualText{});
        case FailureKind::interrupted:
            return fill(message::interrupted);
    }
    return fill(message::interrupted);
}

BilingualText describe(WriteState state) {
    switch (state) {
        case WriteState::notWritten:
            return fill(message::notWritten);
        case WriteState::writtenNotVerified:
            return fill(message::writtenNotVerified);
        case WriteState::verified:
            return fill(message::verified);
    }
    // Reached only by a value outside the enumerators, which is then told as not written.
    return fill(message::notWritten);
}

}  // namespace dm::cli
