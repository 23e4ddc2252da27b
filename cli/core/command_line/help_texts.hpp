/*
 * Keeps the wording of the help as compile-time constants, so that option descriptions, labels and
 * footers draw on one catalog. A constant pairs both languages and a caller picks one with
 * Message::in; the pattern with placeholders goes through fill instead. Being inline, the
 * constants are single objects shared by the sources that include this header. The two functions
 * at the end assemble constants into footers and return plain strings.
 */
#pragma once

// The help of dualmaster-cli in Chinese and English side by side: what each
// command and option is for, the argument parser's own words, and the
// footers that list the exit codes and the profile's keys.

#include <string>

#include "language/language.hpp"
#include "language/message_format.hpp"

namespace dm::cli::help {

// --- The program and its commands --------------------------------------------
inline constexpr Message<0> program{
    "dualmaster-cli：两主一从仪表的命令行设置工具",
    "dualmaster-cli: sets up the two-masters-one-slave instrument from the command line"};
inline constexpr Message<0> ports{"列出现有的串口", "list the serial ports there are"};
inline constexpr Message<0> read{"读取仪表的版本号和十个参数",
                                 "read the instrument's version and its ten parameters"};
inline constexpr Message<0> write{"写入参数并读回核对",
                                  "write parameters, then read them back and compare"};
// Ctrl+C is how this command ends unless a number of instruments was given, which `count` below
// describes.
inline constexpr Message<0> provision{
    "生产线：逐台配置仪表，按 Ctrl+C 结束",
    "the production line: configure instrument after instrument until Ctrl+C"};
inline constexpr Message<0> check{
    "检查配置文件并以规范形式输出，不连接仪表",
    "check a profile and print it in its canonical form, touching no port"};

// --- Options of every command ------------------------------------------------
inline constexpr Message<0> helpFlag{"显示帮助并退出", "show this help and exit"};
inline constexpr Message<0> versionFlag{"显示版本并退出", "show the version and exit"};
// Going to standard error keeps the trace apart from the results, so JSON on standard output can
// still be parsed.
inline constexpr Message<0> verbose{
    "在标准错误上显示每条发出的命令和收到的回复（带时间，转义）",
    "show on standard error every command sent and every reply (timed, escaped)"};
inline constexpr Message<0> quiet{
    "只输出结果和错误：没有进度、没有说明；provision 只输出错误和最后一行",
    "print only results and errors: no progress, no remarks; provision only its errors and its "
    "last line"};
// The two words offered are the ones languageNamed accepts, in lower case only. The fallback is
// languageOfLocale, which ends at Chinese when nothing in the environment decides.
inline constexpr Message<0> language{"输出的语言：zh（中文）或 en（英文）；不给时按区域设置",
                                     "the language of the output: zh (Chinese) or en (English); "
                                     "without it, the locale's"};

// --- Options and arguments of the commands --------------------------------------
inline constexpr Message<0> port{"串口：COM5、com5 或 5", "the port: COM5, com5 or 5"};
inline constexpr Message<0> portsJson{"以JSON输出", "print JSON"};
inline constexpr Message<0> readJson{"以配置文件（JSON）输出；失败时输出一个JSON错误对象",
                                     "print the values as a profile (JSON); a failure as one "
                                     "JSON object"};
inline constexpr Message<0> writeJson{
    "以配置文件（JSON）输出读回的参数；失败时输出一个JSON错误对象",
    "print the values read back as a profile (JSON); a failure "
    "as one JSON object"};
inline constexpr Message<0> checkJson{"失败时输出一个JSON错误对象",
                                      "print a failure as one JSON object"};
// The bounds are part of the words, not filled in, so a change of the accepted range has to be
// made here in both languages. 86400 seconds is 24 * 60 * 60, one day.
inline constexpr Message<0> wait{
    "最多等待这么多整秒（0到86400），直到仪表进入上电设置状态；期间反复发送设置命令",
    "wait up to this many whole seconds (0 to 86400) for the power-up setting window, sending "
    "the setting command meanwhile"};
inline constexpr Message<0> profileOrValues{"配置文件（- 为标准输入），或 键=值 …",
                                            "a profile (- for standard input), or KEY=VALUE..."};
inline constexpr Message<0> profile{"配置文件（- 为标准输入）",
                                    "the profile (- for standard input)"};
inline constexpr Message<0> provisionPort{
    "在这个串口上逐台配置；可以给多次，各串口同时进行；不给串口时，用每个新出现的串口",
    "work on this port; give it once for each port, all served at once; without a port, take "
    "each port that appears"};
inline constexpr Message<0> portRange{"一段串口，如 COM100-COM107，各串口同时进行",
                                      "a range of ports, such as COM100-COM107, all served at "
                                      "once"};
// window and line stay untranslated in the Chinese text because they are the words typed on the
// command line. paceValue repeats them and must agree.
inline constexpr Message<0> pace{
    "window：窗口的节奏（默认，每条命令前重新打开串口）；line：串口一直打开、收到回复即发下一条，"
    "只用于已知能接受的仪表",
    "window: the window's timing (the default, the port reopened before each command); line: "
    "the port kept open, each command sent as soon as the reply before it is in, only for "
    "instruments known to take it"};
inline constexpr Message<0> report{"每台仪表追加一行JSON到这个文件",
                                   "append one JSON line per instrument to this file"};
// Without this option, a port claim that cannot be held ends in the exit code that exitPort
// describes.
inline constexpr Message<0> withoutClaims{
    "无法登记串口占用时（其他dualmaster程序就无法得知本程序在用该串口）仍然写入",
    "write even where no port claim can be held (other dualmaster programs then cannot see that "
    "this one uses the port)"};
// The limit covers the ports together, not each one: with N = 3 and two ports, the third
// instrument may come from either.
inline constexpr Message<0> count{"配置N台仪表后结束，不论它们出现在哪个串口",
                                  "stop after N instruments, on whichever ports they appear"};
// A mismatch falls under exitInstrument, not under a bad profile, because it is known only once
// the instrument has answered.
inline constexpr Message<0> checkVersion{
    "仪表报告的版本号须与配置文件的 version 相同，否则不写入",
    "the version the instrument reports must be the profile's version, else nothing is written"};

// What an option's value is, in the help's left column.
inline constexpr Message<0> secondsValue{"秒数", "SECONDS"};
inline constexpr Message<0> fileValue{"文件", "FILE"};
inline constexpr Message<0> portValue{"串口", "PORT"};
// The same in both languages, yet given twice: Message does not compile with an empty text.
inline constexpr Message<0> countValue{"N", "N"};
inline constexpr Message<0> rangeValue{"串口-串口", "PORT-PORT"};
inline constexpr Message<0> paceValue{"window|line", "window|line"};

// --- The argument parser's own words (CLI11's labels) ---------------------------
inline constexpr Message<0> usageLabel{"用法", "Usage"};
inline constexpr Message<0> optionsLabel{"选项", "OPTIONS"};
inline constexpr Message<0> commandLabel{"命令", "COMMAND"};
inline constexpr Message<0> requiredLabel{"必需", "(required)"};
inline constexpr Message<0> argumentsGroup{"参数", "Arguments"};
// Shares its Chinese with optionsLabel, but the English differs in case, so one constant cannot
// serve for both.
inline constexpr Message<0> optionsGroup{"选项", "Options"};
inline constexpr Message<0> commandsGroup{"命令", "Commands"};
inline constexpr Message<0> environmentLabel{"环境变量", "Environment"};
inline constexpr Message<0> needsLabel{"需要", "Needs"};
inline constexpr Message<0> excludesLabel{"不能同用", "Excludes"};
// After a heading, as each language writes it.
inline constexpr Message<0> headingColon{"：", ":"};

// --- Footers -------------------------------------------------------------------------
inline constexpr Message<0> exitCodesHeading{"退出码", "Exit codes"};
// Words only: the 0 beside them comes from ExitCode::done in exitCodesFooter, so renumbering a
// code leaves its text alone. A new code needs a text here and a row there.
inline constexpr Message<0> exitDone{"完成", "done"};
// As nothing was sent, the instrument is as it was before, and a script may correct its arguments
// and run again.
inline constexpr Message<0> exitBadUsage{"用法或配置文件错误；没有发送任何内容",
                                         "bad usage or a bad profile; nothing was sent"};
inline constexpr Message<0> exitPort{
    "串口不存在、被占用或无法打开；无法登记串口占用；provision：指定的串口未被使用",
    "the port is missing, busy or cannot be opened; no port claim can be held; provision: a port "
    "named was not served"};
inline constexpr Message<0> exitInstrument{
    "仪表不在设置状态、没有回复、参数回复不完整，或版本号不是配置文件的（--check-version）",
    "the instrument is not in setting mode, silent, its parameter reply is not whole, or its "
    "version is not the profile's (--check-version)"};
// This is the one write failure after which configureInstrument still keeps the values read back
// in its result.
inline constexpr Message<0> exitReadBack{"读回的参数与写入的不同",
                                         "the values read back differ from those written"};
// returnToWorking makes this the run's failure only when nothing failed before it. After an
// earlier failure it keeps that one and sets leftInSettingMode instead.
inline constexpr Message<0> exitWorkingNotSent{
    "返回工作模式的命令没有发出：仪表停留在设置状态，直到断电",
    "the working command did not go out: the instrument stays in setting mode until it is "
    "powered off"};
inline constexpr Message<0> exitNotWritten{
    "输出或记录没有写成（磁盘已满、标准输出已关闭或管道已断）",
    "the output or the record was not written (a full disk, a closed standard output, a broken "
    "pipe)"};
// The number shown beside this is 130, which a shell also reports for a process ended by SIGINT
// (128 + 2). The one code stands for all the signals named here.
inline constexpr Message<0> exitInterrupted{"被 Ctrl+C（或 SIGTERM、SIGHUP）中断",
                                            "interrupted by Ctrl+C (or SIGTERM, SIGHUP)"};

inline constexpr Message<0> profileHeading{"配置文件的参数（JSON对象；write 也接受 键=值）",
                                           "The profile's keys (a JSON object; write also takes "
                                           "KEY=VALUE)"};
// Filling goes by position, so both languages must name the low bound first and the high one
// second. With 1 and 10 the English reads "a whole number from 1 to 10".
inline constexpr Message<2> numberValues{"{}到{}之间的整数", "a whole number from {} to {}"};
// Never written does not mean never used: under the option that checkVersion describes, this key
// is compared with the instrument's answer and can stop the write.
inline constexpr Message<0> versionValue{"仪表报告的版本号，仅供参考，从不写入",
                                         "what the instrument reported, for information only, "
                                         "never written"};
// Stands below the table rather than in a row, since it concerns the keys together.
// configureInstrument hands writeAndVerify the instrument's current values along with the profile.
inline constexpr Message<0> keysLeftOut{"未给出的参数保持仪表原来的值。",
                                        "Keys left out keep the instrument's values."};
inline constexpr Message<0> commandHelp{"dualmaster-cli 命令 --help 显示该命令的用法。",
                                        "dualmaster-cli COMMAND --help shows a command's usage."};

// The footers, in the language given: every command's help ends with the
// exit codes; a command that takes a profile also lists its keys first.
[[nodiscard]] std::string exitCodesFooter(Language language);
// Holds the keys only, with no exit codes and no line break at its end, so a caller that shows
// both has to join them.
[[nodiscard]] std::string profileFooter(Language language);

}  // namespace dm::cli::help
