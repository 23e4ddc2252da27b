/*
 * Defines bilingual message constants for a profile's JSON, its keys and values, its files and the
 * command line. Each pairs a Chinese with an English form that has as many "{}" as the number in
 * Message<N>, filled in the same order. The texts build on each other: a reason such as
 * systemError goes into cannotOpen, and that into profileFile. The names also exist in
 * language/messages.hpp in the same namespace, so one source can include only one of the two
 * headers.
 */
#pragma once

// Every text dualmaster-cli says to a person, in Chinese and English side by
// side (the window's own texts are quoted as arguments: they stay Chinese).
// A placeholder "{}" takes an argument, in order; see message_format.hpp.

#include "message_format.hpp"

namespace dm::cli::message {

// --- A profile's JSON text ---------------------------------------------------
inline constexpr Message<1> profileTooLarge{"超过{}字节（1 MiB），不像配置文件",
                                            "over {} bytes (1 MiB), too large for a profile"};
inline constexpr Message<2> zeroByte{"第{}行第{}列有一个零字节，不是JSON文本",
                                     "a zero byte at line {}, column {}: not JSON text"};
inline constexpr Message<3> notJson{"不是有效的JSON：第{}行第{}列（{}）",
                                    "not valid JSON at line {}, column {} ({})"};
inline constexpr Message<1> readUpTo{"读到“{}”为止", "read up to \"{}\""};
inline constexpr Message<0> textEnds{"文本在此处结束", "where the text ends"};
inline constexpr Message<2> numberOutOfRange{"第{}行第{}列的数超出范围",
                                             "the number at line {}, column {} is out of range"};
inline constexpr Message<3> keyNumberOutOfRange{
    "参数“{}”的值超出数的范围（第{}行第{}列）",
    "the value of \"{}\" is a number out of range (line {}, column {})"};
inline constexpr Message<1> tooDeep{"嵌套超过{}层", "nested deeper than {} levels"};
// The key goes before the limit, and tooDeep is the form for when no key can be named.
inline constexpr Message<2> keyTooDeep{"参数“{}”的值嵌套超过{}层",
                                       "the value of \"{}\" is nested deeper than {} levels"};
inline constexpr Message<2> trailingContent{
    "JSON对象之后还有内容（第{}行第{}列）",
    "something follows the JSON object at line {}, column {}"};
// Not an empty object as the sample: "{}" would count as a placeholder, and this message takes
// none.
inline constexpr Message<0> notAnObject{
    "应是一个JSON对象，例如 {\"com1.baud\": 9600}",
    "a profile is a JSON object, such as {\"com1.baud\": 9600}"};

// --- A profile's keys and values (JSON or key=value) -------------------------
inline constexpr Message<1> repeatedKey{"参数“{}”给了不止一次", "\"{}\" is given more than once"};
inline constexpr Message<2> unknownKey{"未知的参数“{}”，可用的参数：{}",
                                       "unknown key \"{}\"; the keys are {}"};
inline constexpr Message<1> versionNotText{
    "参数“{}”应为文本（仪表报告的版本号，仅供参考）",
    "\"{}\" must be text (the version the instrument reported, for information only)"};
inline constexpr Message<1> versionNotWritable{
    "参数“{}”只供参考，不能写入仪表",
    "\"{}\" is for information only and is never written to the instrument"};
inline constexpr Message<3> badBaud{"参数“{}”的值“{}”无效，允许的波特率：{}",
                                    "\"{}\" cannot be \"{}\"; the baud rates are {}"};
// The allowed parities arrive as one joined text in third place, after the key and the refused
// value.
inline constexpr Message<3> badParity{"参数“{}”的值“{}”无效，允许的校验位：{}",
                                      "\"{}\" cannot be \"{}\"; the parities are {}"};
// Four arguments in the order key, value, lowest, highest. The value is quoted as given, so it
// need not be a number: "abc" with 1 and 9 ends in "it takes a whole number from 1 to 9".
inline constexpr Message<4> badNumber{
    "参数“{}”的值“{}”无效，应为{}到{}之间的整数",
    "\"{}\" cannot be \"{}\"; it takes a whole number from {} to {}"};
inline constexpr Message<1> notAnAssignment{
    "参数“{}”格式错误，应为 键=值，例如 com1.baud=9600",
    "\"{}\" is not of the form key=value, such as com1.baud=9600"};

// --- Files: the profile read, the report written -----------------------------
inline constexpr Message<2> profileFile{"配置文件“{}”：{}", "profile \"{}\": {}"};
inline constexpr Message<1> profileOnStandardInput{"标准输入中的配置文件：{}",
                                                   "profile on standard input: {}"};
inline constexpr Message<2> reportFile{"报告文件“{}”：{}", "report file \"{}\": {}"};
// The noun put in here has its article already, as in directory, which gives "not a regular file
// but a directory".
inline constexpr Message<1> notRegularFile{"不是普通文件，而是{}", "not a regular file but {}"};
inline constexpr Message<0> directory{"文件夹", "a directory"};
inline constexpr Message<0> fifo{"命名管道（FIFO）", "a FIFO (named pipe)"};
inline constexpr Message<0> socket{"套接字", "a socket"};
inline constexpr Message<0> characterDevice{"字符设备", "a character device"};
inline constexpr Message<0> blockDevice{"块设备", "a block device"};
inline constexpr Message<0> specialFile{"特殊文件", "a special file"};
inline constexpr Message<1> cannotOpen{"无法打开：{}", "cannot be opened: {}"};
inline constexpr Message<1> cannotRead{"无法读取：{}", "cannot be read: {}"};
inline constexpr Message<1> cannotCheck{"无法检查：{}", "cannot be checked: {}"};
// Takes the directory and not the file's own path, which reportFile can put in front: report file
// "out/r.csv": its directory "out" does not exist.
inline constexpr Message<1> folderMissing{"所在的文件夹“{}”不存在",
                                          "its directory \"{}\" does not exist"};
inline constexpr Message<1> notAFolder{"“{}”不是文件夹", "\"{}\" is not a directory"};
// The system's own text of an error (in the system's language) and its code.
inline constexpr Message<2> systemError{"{}（错误码{}）", "{} (error {})"};

// --- The command line ----------------------------------------------------------
inline constexpr Message<1> badPortName{"串口“{}”无效，应为 COM5 或 5 的形式",
                                        "\"{}\" is not a port; write COM5, com5 or 5"};
// Quotes what the user typed, then lists the accepted codes as fixed text, so a new language has
// to be added to both forms.
inline constexpr Message<1> badLanguage{
    "语言“{}”无效，可用的语言：zh（中文）、en（英文）",
    "\"{}\" is not a language; the languages are zh (Chinese) and en (English)"};

}  // namespace dm::cli::message
