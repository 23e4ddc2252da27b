/*
 * Holds a table of constant texts, each in a Chinese and an English form that take the same
 * arguments. The number in Message<N> is the count of "{}" in each form, and both forms use the
 * arguments in the same order, so a change to one language must keep count and order in step with
 * the other. Some entries are whole lines; others are fragments meant for another entry's
 * placeholder, such as a reason inside a file line inside an error line. The constants are inline,
 * so all sources that include this header share one object for each text.
 */
#pragma once

// Every text dualmaster-cli says to a person, in Chinese and English side by
// side (the window's own texts are quoted as arguments: they stay Chinese).
// A placeholder "{}" takes an argument, in order; see message_format.hpp.

#include "language/message_format.hpp"

namespace dm::cli::message {

// --- A profile's JSON text ---------------------------------------------------
inline constexpr Message<1> profileTooLarge{"超过{}字节（1 MiB），不像配置文件",
                                            "over {} bytes (1 MiB), too large for a profile"};
inline constexpr Message<2> zeroByte{"第{}行第{}列有一个零字节，不是JSON文本",
                                     "a zero byte at line {}, column {}: not JSON text"};
inline constexpr Message<3> notJson{"不是有效的JSON：第{}行第{}列（{}）",
                                    "not valid JSON at line {}, column {} ({})"};
inline constexpr Message<1> readUpTo{"读到“{}”为止", "read up to \"{}\""};
// The counterpart of readUpTo for a text that stops too early, where there is no piece of it to
// quote.
inline constexpr Message<0> textEnds{"文本在此处结束", "where the text ends"};
inline constexpr Message<2> numberOutOfRange{"第{}行第{}列的数超出范围",
                                             "the number at line {}, column {} is out of range"};
// The key comes first here and pushes line and column to second and third place. Changing a call
// from numberOutOfRange to this message therefore means putting the key in front, not adding it at
// the end.
inline constexpr Message<3> keyNumberOutOfRange{
    "参数“{}”的值超出数的范围（第{}行第{}列）",
    "the value of \"{}\" is a number out of range (line {}, column {})"};
inline constexpr Message<1> tooDeep{"嵌套超过{}层", "nested deeper than {} levels"};
inline constexpr Message<2> keyTooDeep{"参数“{}”的值嵌套超过{}层",
                                       "the value of \"{}\" is nested deeper than {} levels"};
inline constexpr Message<2> trailingContent{
    "JSON对象之后还有内容（第{}行第{}列）",
    "something follows the JSON object at line {}, column {}"};
// The braces of the sample object have text between them, so they form no "{}" and the message
// takes no argument. An empty object as the sample would read as a placeholder and contradict the
// 0.
inline constexpr Message<0> notAnObject{
    "应是一个JSON对象，例如 {\"com1.baud\": 9600}",
    "a profile is a JSON object, such as {\"com1.baud\": 9600}"};

// --- A profile's keys and values (JSON or key=value) -------------------------
inline constexpr Message<1> repeatedKey{"参数“{}”给了不止一次", "\"{}\" is given more than once"};
// The list of keys is a single argument, because the number of placeholders is fixed while the
// number of keys is not. The caller joins the keys into one text first.
inline constexpr Message<2> unknownKey{"未知的参数“{}”，可用的参数：{}",
                                       "unknown key \"{}\"; the keys are {}"};
inline constexpr Message<1> versionNotText{
    "参数“{}”应为文本（仪表报告的版本号，仅供参考）",
    "\"{}\" must be text (the version the instrument reported, for information only)"};
inline constexpr Message<1> versionNotWritable{
    "参数“{}”只供参考，不能写入仪表",
    "\"{}\" is for information only and is never written to the instrument"};
// Takes the key, the refused value and the allowed rates as one joined text. The rates are not
// spelled out here, so a change to the set of rates leaves both forms alone.
inline constexpr Message<3> badBaud{"参数“{}”的值“{}”无效，允许的波特率：{}",
                                    "\"{}\" cannot be \"{}\"; the baud rates are {}"};
inline constexpr Message<3> badParity{"参数“{}”的值“{}”无效，允许的校验位：{}",
                                      "\"{}\" cannot be \"{}\"; the parities are {}"};
// The lower bound goes before the upper one, and the wording presents both as allowed: key "k",
// value "300" and the bounds 0 and 255 give "k" cannot be "300"; it takes a whole number from 0 to
// 255.
inline constexpr Message<4> badNumber{
    "参数“{}”的值“{}”无效，应为{}到{}之间的整数",
    "\"{}\" cannot be \"{}\"; it takes a whole number from {} to {}"};
// The sample key com1.baud is fixed text here and in notAnObject, in both languages, so renaming
// that key means editing four strings in this header.
inline constexpr Message<1> notAnAssignment{
    "参数“{}”格式错误，应为 键=值，例如 com1.baud=9600",
    "\"{}\" is not of the form key=value, such as com1.baud=9600"};

// --- Files: the profile read, the report written -----------------------------
inline constexpr Message<2> profileFile{"配置文件“{}”：{}", "profile \"{}\": {}"};
// Standard input has no path to quote, so the reason is the sole argument, while profileFile and
// reportFile take the path first and the reason second.
inline constexpr Message<1> profileOnStandardInput{"标准输入中的配置文件：{}",
                                                   "profile on standard input: {}"};
inline constexpr Message<2> reportFile{"报告文件“{}”：{}", "report file \"{}\": {}"};
// Takes one of the nouns that follow. The English nouns bring their own article, so this sentence
// must not add one: fifo gives "not a regular file but a FIFO (named pipe)".
inline constexpr Message<1> notRegularFile{"不是普通文件，而是{}", "not a regular file but {}"};
inline constexpr Message<0> directory{"文件夹", "a directory"};
inline constexpr Message<0> fifo{"命名管道（FIFO）", "a FIFO (named pipe)"};
inline constexpr Message<0> socket{"套接字", "a socket"};
inline constexpr Message<0> characterDevice{"字符设备", "a character device"};
inline constexpr Message<0> blockDevice{"块设备", "a block device"};
inline constexpr Message<0> specialFile{"特殊文件", "a special file"};
// Files under /proc and /sys commonly report themselves as regular files on Linux, so the nouns
// above, which name file types, would not describe them.
inline constexpr Message<0> kernelFile{"系统内核的文件（/proc、/sys）",
                                       "a file of the kernel's (/proc, /sys)"};
// These reasons nest: systemError fits in here, and the result fits in profileFile. The path
// "a.json", the text "Permission denied" and the code 13 build up to: profile "a.json": cannot be
// opened: Permission denied (error 13).
inline constexpr Message<1> cannotOpen{"无法打开：{}", "cannot be opened: {}"};
inline constexpr Message<1> cannotRead{"无法读取：{}", "cannot be read: {}"};
inline constexpr Message<1> cannotCheck{"无法检查：{}", "cannot be checked: {}"};
inline constexpr Message<1> folderMissing{"所在的文件夹“{}”不存在",
                                          "its directory \"{}\" does not exist"};
inline constexpr Message<1> notAFolder{"“{}”不是文件夹", "\"{}\" is not a directory"};
// The Chinese form speaks of the results "above", so this must come after them. As standard output
// is what failed, the message has to go out by another stream.
inline constexpr Message<1> outputNotWritten{
    "标准输出没有写成：{}；上面的结果不完整",
    "standard output could not be written: {}; the results are not all there"};
// The system's own text of an error (in the system's language) and its code.
inline constexpr Message<2> systemError{"{}（错误码{}）", "{} (error {})"};

// --- The command line ----------------------------------------------------------
inline constexpr Message<1> badPortName{"串口“{}”无效，应为 COM5 或 5 的形式",
                                        "\"{}\" is not a port; write COM5, com5 or 5"};
// The language codes are fixed text in both forms, so adding a language means adding its code to
// each by hand.
inline constexpr Message<1> badLanguage{
    "语言“{}”无效，可用的语言：zh（中文）、en（英文）",
    "\"{}\" is not a language; the languages are zh (Chinese) and en (English)"};
// Wraps a message that is already formatted and adds the pointer to the help: optionRepeated for
// --wait becomes "--wait is given more than once (dualmaster-cli --help shows the usage)".
inline constexpr Message<1> usageHint{"{}（dualmaster-cli --help 查看用法）",
                                      "{} (dualmaster-cli --help shows the usage)"};
// The five commands are listed as fixed text here and in unknownCommand. That makes four strings
// which have to change together when a command is added or renamed.
inline constexpr Message<0> commandNeeded{
    "缺少命令：ports、read、write、provision 或 check",
    "a command is needed: ports, read, write, provision or check"};
inline constexpr Message<1> unknownCommand{
    "未知的命令“{}”，可用的命令：ports、read、write、provision、check",
    "unknown command \"{}\"; the commands are ports, read, write, provision and check"};
inline constexpr Message<1> unknownOption{"未知的选项“{}”", "unknown option \"{}\""};
inline constexpr Message<1> unexpectedArgument{"多余的参数“{}”", "unexpected argument \"{}\""};
inline constexpr Message<2> argumentNeeded{"命令 {} 缺少参数 {}", "{} needs {}"};
// Covers a value left out and a value given as empty text, so one message answers both cases.
inline constexpr Message<1> optionNeedsValue{"选项 {} 需要一个值，不能为空",
                                             "{} needs a value, and it cannot be empty"};
inline constexpr Message<1> optionRepeated{"选项 {} 给了不止一次", "{} is given more than once"};
inline constexpr Message<1> flagTakesNoValue{"选项 {} 不带值", "{} takes no value"};
// The option's name is part of the text, so the arguments are just the refused value and the two
// bounds: "0", 1 and 60 give --wait cannot be "0"; it takes whole seconds from 1 to 60. badCount
// is built the same way.
inline constexpr Message<3> badWait{
    "--wait 的值“{}”无效，应为{}到{}之间的整秒数",
    "--wait cannot be \"{}\"; it takes whole seconds from {} to {}"};
inline constexpr Message<3> badCount{
    "--count 的值“{}”无效，应为{}到{}之间的整数",
    "--count cannot be \"{}\"; it takes a whole number from {} to {}"};
inline constexpr Message<0> quietAndVerbose{"-v 和 --quiet 不能同时使用",
                                            "-v and --quiet cannot be given together"};
inline constexpr Message<0> unreadableCommandLine{"无法解析命令行",
                                                  "the command line cannot be read"};

// --- A line for a person ---------------------------------------------------------
inline constexpr Message<1> errorLine{"错误：{}", "error: {}"};
inline constexpr Message<1> interruptedLine{"已中断：{}", "interrupted: {}"};
inline constexpr Message<0> interrupted{"已中断", "interrupted"};
// Both forms end in a colon, so the values must follow it; printed last, it would look cut off.
inline constexpr Message<0> writtenAndVerified{"设置成功，读回核对一致：",
                                               "written, and the read-back matches:"};
// A window's label (it ends in "："), or a profile's key, and its value.
inline constexpr Message<2> labelledValue{"{}{}", "{}: {}"};

// --- How far a write got -----------------------------------------------------------
inline constexpr Message<0> notWritten{"参数未写入仪表",
                                       "the values were not written to the instrument"};
// This group tells the user whether the instrument's settings may have changed. Use this one when
// the values went out but no read-back followed: notWritten would wrongly say nothing changed, and
// verified would claim a check that did not happen.
inline constexpr Message<0> writtenNotVerified{
    "参数已写入仪表，但未读回核对", "the values were written to the instrument, but not read back"};
inline constexpr Message<0> verified{"参数已写入仪表并已读回核对",
                                     "the values were written to the instrument and read back"};

// --- The port: why it cannot be used, in words a user can act on -------------------
// The platform's own words for an error: where, what, and its code.
inline constexpr Message<3> causeWithCode{"{}：{}（错误码{}）", "{}: {} (error {})"};
// For a cause without an error number. Using causeWithCode there would force a made-up code into
// the brackets.
inline constexpr Message<2> causeAt{"{}：{}", "{}: {}"};
// The 1000 ms is fixed text and not an argument, so it does not follow the time limit actually
// used. Whoever changes that limit must edit both forms.
inline constexpr Message<0> writeNotFinished{"写入在1000毫秒内没有完成",
                                             "the write did not finish within 1000 ms"};
// The second argument is the cause in brackets. portMissingNoCause repeats the text without it, so
// that no empty brackets are shown; the advice is the same in both and has to be edited in both.
inline constexpr Message<2> portMissing{
    "串口{}不存在（{}）：USB转串口是否插好，串口号是否正确？dualmaster-cli ports 列出现有的串口",
    "there is no port {} ({}): is the USB serial adapter plugged in, and is the number right? "
    "dualmaster-cli ports lists the ports there are"};
inline constexpr Message<1> portMissingNoCause{
    "串口{}不存在：USB转串口是否插好，串口号是否正确？dualmaster-cli ports 列出现有的串口",
    "there is no port {}: is the USB serial adapter plugged in, and is the number right? "
    "dualmaster-cli ports lists the ports there are"};
inline constexpr Message<2> claimedByProcess{"另一个dualmaster程序（进程{}）正在使用{}",
                                             "another dualmaster program (process {}) is working "
                                             "on {}"};
// The form for a claim whose process is not known. It drops the first argument of
// claimedByProcess, so the port moves from second place to first.
inline constexpr Message<1> claimed{"另一个dualmaster程序正在使用{}",
                                    "another dualmaster program is working on {}"};
// Port, process, cause: here the port leads, whereas in claimedByProcess the process does. In
// busy, which has no process, the cause moves up to second place.
inline constexpr Message<3> busyByProcess{
    "串口{}正被另一个程序（进程{}）占用（{}）：关闭那个程序后再试",
    "{} is in use by another program (process {}) ({}): close that program and try again"};
inline constexpr Message<2> busy{"串口{}正被另一个程序占用（{}）：关闭那个程序后再试",
                                 "{} is in use by another program ({}): close that program and "
                                 "try again"};
// The group is passed twice, as third and fourth argument, because placeholders are filled in
// order and cannot refer back. With "dialout" both times the command reads "sudo usermod -aG
// dialout $USER". $USER stays as it is for the reader's shell to fill in. The -a matters, since -G
// alone would replace the user's other supplementary groups, and the new login is needed because a
// running session keeps the groups it started with.
inline constexpr Message<4> accessDeniedGroup{
    "没有打开串口{}的权限（{}）：串口属于{}组。执行 sudo usermod -aG {} $USER 把自己加入该组，"
    "然后注销并重新登录",
    "you may not open {} ({}): the port belongs to the group {}. Join it with "
    "sudo usermod -aG {} $USER, then log out and in again"};
inline constexpr Message<2> accessDenied{"没有打开串口{}的权限（{}）", "you may not open {} ({})"};
inline constexpr Message<2> portFailed{"串口{}无法使用（{}）", "{} cannot be used ({})"};
// States that nothing more was sent to the port, so it is right only where the session stops as
// soon as the change is noticed. Code that still sends anything afterwards, even the command back
// to working mode, must not report this.
inline constexpr Message<2> unplugged{
    "串口{}上的仪表在配置中途被拔出或换成了另一台（{}）：没有再向该串口发送任何内容",
    "the instrument on {} was unplugged or replaced in mid-session ({}): nothing more was sent "
    "to the port"};

// --- The instrument ------------------------------------------------------------------
inline constexpr Message<2> notInSettingMode{
    "{}上的仪表不在设置状态（它回复了“{}”）：请在仪表上电后5秒内、指示灯全亮期间连接",
    "the instrument on {} is not in setting mode (it answered \"{}\"): connect within the "
    "first 5 seconds after its power-up, while every lamp is lit"};
// With no answer at all there is nothing to quote, so this asks about wiring and power too, while
// notInSettingMode shows the reply. The 5 seconds are fixed text in both messages.
inline constexpr Message<1> silentToSetting{
    "{}上的仪表没有回复设置命令：仪表是否接好、已上电，并处于上电设置状态（上电后5秒内，"
    "指示灯全亮期间）？",
    "the instrument on {} did not answer the setting command: is it connected and powered, and "
    "in its power-up setting window (the first 5 seconds, while every lamp is lit)?"};
inline constexpr Message<1> silentToVersion{"{}上的仪表没有回复版本查询",
                                            "the instrument on {} did not answer the version "
                                            "query"};
inline constexpr Message<1> silentToQuery{"{}上的仪表没有回复参数",
                                          "the instrument on {} did not answer the parameter "
                                          "query"};
// A missing acknowledgement leaves open whether the values arrived. The wording says only that
// much and should not be shortened to "not written".
inline constexpr Message<1> silentToWrite{"{}上的仪表没有确认写入的参数",
                                          "the instrument on {} did not acknowledge the values "
                                          "written"};
inline constexpr Message<1> noParameterReply{"仪表的回复不是参数回复：\"{}\"",
                                             "the instrument's reply is no parameter reply: "
                                             "\"{}\""};
// The count found comes first, then the count expected, then the raw reply: 3, 8 and "a,b,c" give
// a reply that "carries 3 values, not 8".
inline constexpr Message<3> fewValues{"仪表的参数回复只有{}个值，应有{}个：\"{}\"",
                                      "the instrument's parameter reply carries {} values, not "
                                      "{}: \"{}\""};
inline constexpr Message<2> unknownValue{"仪表回复的参数{}不是可识别的值：\"{}\"",
                                         "the instrument's value of {} is none it can hold: "
                                         "\"{}\""};
// The version the instrument reports goes before the one the profile names. Swapped, the sentence
// would still read well but state the opposite.
inline constexpr Message<3> versionDiffers{
    "{}上的仪表报告的版本是“{}”，配置文件是为“{}”写的（--check-version）",
    "the instrument on {} reports the version \"{}\", the profile is for \"{}\" "
    "(--check-version)"};
inline constexpr Message<0> checkVersionWithoutVersion{
    "--check-version 需要配置文件里有 version", "--check-version needs a profile with a version"};
// Takes the whole list as one text. The message difference words a single entry, with the written
// value before the one read back: "com1.baud", 9600 and 4800 give "com1.baud (wrote 9600, read
// back 4800)".
inline constexpr Message<1> notTaken{"仪表没有接受这些值：{}",
                                     "the instrument did not take these values: {}"};
inline constexpr Message<3> difference{"{}（写入{}，读回{}）", "{} (wrote {}, read back {})"};
// The first argument is the outcome so far, and the rest adds the state the instrument is left in,
// so neither hides the other. leftInSettingMode is for when there is no outcome to put in front.
inline constexpr Message<2> workingNotSent{
    "{}：返回工作模式的命令没有发出（{}），仪表停留在设置状态，直到断电",
    "{}: the working command did not go out ({}); the instrument stays in setting mode until "
    "it is powered off"};
inline constexpr Message<0> leftInSettingMode{
    "返回工作模式的命令没有发出：仪表停留在设置状态，直到断电",
    "the working command did not go out: the instrument stays in setting mode until it is "
    "powered off"};

// --- The -v trace ----------------------------------------------------------------------
inline constexpr Message<1> traceSent{"发送 \"{}\"", "sent \"{}\""};
// Keeps bytes that never went out apart from traceSent, so the trace does not show traffic the
// instrument never saw. The bytes come first, the reason second.
inline constexpr Message<2> traceRefused{"未发出 \"{}\"：{}", "not sent \"{}\": {}"};
inline constexpr Message<1> traceReceived{"接收 \"{}\"", "received \"{}\""};
inline constexpr Message<2> tracePortFailed{"串口{}打不开：{}", "{} would not open: {}"};
// A warning that does not speak of stopping, whereas writeUnclaimed says that nothing is written
// and names the option that writes anyway. Both take just the reason, so a mix-up would show only
// in the wording.
inline constexpr Message<1> claimsUnavailable{
    "串口占用登记不可用（{}）：另一个dualmaster程序可能同时使用同一台仪表",
    "port claims cannot be recorded ({}): another dualmaster program may work on the same "
    "instrument at the same time"};
inline constexpr Message<1> writeUnclaimed{
    "无法登记串口占用（{}），因此不写入：另一个dualmaster程序可能同时写同一台仪表；"
    "加 --without-claims 仍然写入",
    "nothing is written, as no port claim can be held ({}): another dualmaster program could "
    "write the same instrument at the same time; --without-claims writes anyway"};
inline constexpr Message<1> linkFolderIgnored{"已忽略每用户串口链接文件夹：{}",
                                              "the per-user port link folder is ignored: {}"};

// --- Waiting for an instrument ---------------------------------------------------------
inline constexpr Message<1> waitingForPort{"等待串口{}出现", "waiting for {} to appear"};
inline constexpr Message<1> waitingForSettingMode{"等待{}上的仪表进入上电设置状态",
                                                  "waiting for the instrument on {} to enter "
                                                  "its power-up setting mode"};
// The first argument is a finished waiting text: waitingForPort for COM5 and 12 seconds give
// "waiting for COM5 to appear, 12 s so far". waitedSoFarOf adds the time left, so it needs a wait
// that has a limit.
inline constexpr Message<2> waitedSoFar{"{}，已等待{}秒", "{}, {} s so far"};
inline constexpr Message<3> waitedSoFarOf{"{}，已等待{}秒，还剩{}秒", "{}, {} s so far, {} s left"};

// --- The ports ---------------------------------------------------------------------------
inline constexpr Message<0> noPorts{"没有找到串口", "no serial ports found"};

// --- The production line -------------------------------------------------------------------
inline constexpr Message<1> seconds{"{}秒", "{} s"};
inline constexpr Message<0> configured{"成功", "ok"};
inline constexpr Message<1> failedBecause{"失败：{}", "failed: {}"};
inline constexpr Message<2> failedBecauseWith{"失败：{}（{}）", "failed: {} ({})"};
inline constexpr Message<1> interruptedWith{"已中断（{}）", "interrupted ({})"};
inline constexpr Message<2> lineSummary{"结束：成功配置{}台，失败{}台",
                                        "done: {} configured, {} failed"};
// The words in brackets say that ports already there are left alone, so this line fits only a run
// that waits for a port to appear.
inline constexpr Message<1> presentPorts{"现有的串口（不会被使用）：{}",
                                         "the ports there are now (none of them is taken): {}"};
inline constexpr Message<1> cannotWriteReport{"无法写入报告文件“{}”",
                                              "cannot write to the "
                                              "report file \"{}\""};

// --- The station: provision on several ports at once ----------------------------------
inline constexpr Message<1> badPortRange{
    "串口范围“{}”无效，应为 COM100-COM107 的形式（从小到大）",
    "\"{}\" is not a range of ports; write COM100-COM107 (the lower number first)"};
inline constexpr Message<1> portNamedTwice{"串口{}给了不止一次", "{} is named more than once"};
// The limit comes first and the number asked for second: 16 and 20 give "a station serves at most
// 16 ports, not 20".
inline constexpr Message<2> tooManyPorts{"一个工作站最多服务{}个串口，这里给了{}个",
                                         "a station serves at most {} ports, not {}"};
inline constexpr Message<1> badPace{
    "节奏“{}”无效，可用的节奏：window（窗口的节奏，默认）、line（线路的节奏）",
    "\"{}\" is not a pace; the paces are window (the window's, the default) and line"};
inline constexpr Message<1> threadNotStarted{"无法为{}启动工作线程",
                                             "cannot start a thread for {}"};
inline constexpr Message<0> stationUnavailable{"这个平台不能运行生产线",
                                               "the production line cannot run on this platform"};
// Starts with two blanks like portSummary, so that the lines of served and unserved ports line up
// in one list.
inline constexpr Message<2> portNeverServed{"  {}：从未使用（{}）", "  {}: never served ({})"};
inline constexpr Message<2> portBlocked{
    "{}被其他程序占用，等它释放后再用：{}",
    "{} is held by another program; waiting until it lets go: {}"};
// Takes the ports left out, the file limit, the number of ports there is room for, and closing
// advice such as raiseTheLimit. The two numbers stand side by side, and swapped they would still
// give a plausible sentence.
inline constexpr Message<4> portsBeyondRoom{
    "{}不使用：本进程最多能打开{}个文件（ulimit -n），只够同时使用{}个串口；{}",
    "{} not served: this process may open {} files (ulimit -n), room for {} ports at once; {}"};
// The port left out is first and the port it coincides with second; the other way round, the user
// would look for the wrong one.
inline constexpr Message<3> sameDevice{"{}不使用：它和{}是同一个设备（{}）",
                                       "{} not served: it is the same device as {} ({})"};
inline constexpr Message<1> noRoomForPort{"文件数上限 {} 不够",
                                          "no room within the file limit of {}"};
inline constexpr Message<0> raiseTheLimit{"请提高 ulimit -n 的硬限制，或分几次运行",
                                          "raise the hard limit of ulimit -n, or run the ports "
                                          "in several stations"};
inline constexpr Message<2> portBeyondRoom{
    "{}不使用：已同时使用{}个串口，本进程的文件数上限（ulimit -n）不够再用一个",
    "{} not served: {} ports are served at once, all this process's file limit (ulimit -n) has "
    "room for"};
// The last argument is a plural noun such as everyPort or portsWaitedOn, because the English verb
// after it is "are": 500 and everyPort end in "every 500 ms, all ports are looked at".
inline constexpr Message<3> portWatchFallback{
    "串口的出现和消失无法得到通知（{}）：每{}毫秒查看一次{}",
    "ports coming and going are not notified ({}); every {} ms, {} are looked at"};
inline constexpr Message<2> portWatchLooksToo{"除系统的通知外，每{}毫秒查看一次{}",
                                              "besides the system's notifications, every {} ms, "
                                              "{} are looked at"};
inline constexpr Message<0> everyPort{"所有串口", "all ports"};
inline constexpr Message<0> portsWaitedOn{"等待的串口", "the ports waited on"};
inline constexpr Message<3> portSummary{"  {}：成功{}台，失败{}台",
                                        "  {}: {} configured, {} failed"};
// The live view's header and each port's state.
inline constexpr Message<0> columnPort{"端口", "port"};
// The two languages differ in width: "成功" takes six bytes but four terminal columns, "ok" takes
// two of each. Columns therefore have to be measured with displayWidth and not by the size of the
// text.
inline constexpr Message<0> columnConfigured{"成功", "ok"};
inline constexpr Message<0> columnFailed{"失败", "failed"};
inline constexpr Message<0> columnLast{"上一台", "last"};
inline constexpr Message<0> columnState{"状态", "state"};
inline constexpr Message<0> stateWaitingForPort{"等待串口出现", "waiting for the port"};
inline constexpr Message<0> stateWaitingForInstrument{"等待仪表进入上电设置状态",
                                                      "waiting for an instrument"};
inline constexpr Message<1> stateBlocked{"被其他程序占用：{}", "held by another program: {}"};
inline constexpr Message<1> stateNotServed{"不使用：{}", "not served: {}"};
inline constexpr Message<0> stateConnecting{"连接中", "connecting"};
inline constexpr Message<0> stateWriting{"写入中", "writing"};
inline constexpr Message<0> stateVerifying{"读回核对中", "verifying"};
inline constexpr Message<0> stateReturning{"返回工作模式", "back to working mode"};
// Invites the operator to take the instrument off, so it should not appear while anything still
// has to be sent to that instrument.
inline constexpr Message<0> stateDone{"完成，请换下一台", "done: next instrument"};
inline constexpr Message<0> stateGone{"串口已消失", "port gone"};
inline constexpr Message<0> stateStopped{"已停止", "stopped"};
inline constexpr Message<0> stateNotAnswering{"仪表没有应答：请给仪表断电再上电",
                                              "no answer: power the instrument off and on"};
// Sums up a run of ports in one line: first name, last name, number of ports, then configured,
// failed and at work. COM108, COM115, 8, 40, 2 and 3 give "COM108 to COM115, 8 more ports: 40
// configured, 2 failed, 3 at work". With four numbers in a row, their order is what to check when
// a call changes.
inline constexpr Message<6> morePorts{"{}到{}另有{}个串口：成功{}台，失败{}台，{}个正在配置",
                                      "{} to {}, {} more ports: {} configured, {} failed, {} at "
                                      "work"};
// A port present for longer than an instrument's setting window, and none
// has answered on it.
inline constexpr Message<2> noAnswerYet{
    "{}：串口已出现{}秒，仪表仍没有进入设置状态：仪表是否接在这个串口上并刚刚上电？请断电再上电",
    "{}: the port has been there for {} s and no instrument has entered setting mode on it: is "
    "the instrument on this port, just powered up? Power it off and on"};

}  // namespace dm::cli::message
