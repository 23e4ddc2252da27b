/*
 * Holds the wording of warnings and refusals about records, each as a pair of Chinese and then
 * English text. The number in Message<N> is the count of {} slots, and both languages take the
 * arguments in the same order. Many entries are fragments that fill a slot of another: a cause
 * goes into a line naming the file or database, which may go into an error or warning line.
 */
#pragma once

// What dualmaster-cli says of the records it keeps; see language/messages.hpp.

#include "language/message_format.hpp"

namespace dm::cli::message {

inline constexpr Message<1> warningLine{"警告：{}", "warning: {}"};
inline constexpr Message<1> badRecordResult{"结果“{}”不对：应为 ok、failed 或 interrupted",
                                            "\"{}\" is not a result: ok, failed or interrupted"};
// The first slot takes what the time was given for, the second the rejected text.
inline constexpr Message<2> badRecordTime{
    "{}的“{}”不是UTC时刻（如 2026-12-21 或 2026-12-21T08:00:05Z）",
    "{}: \"{}\" is not a UTC time (such as 2026-12-21 or 2026-12-21T08:00:05Z)"};
// This and the next three texts have no subject: they follow the colon of a message that names the
// file, so they must read on from it.
inline constexpr Message<0> reportIsLink{
    "是一个链接（或同一文件的第二个名字）：报告不写到链接所指的文件",
    "is a link (or a second name of a file): a report is never written through one"};
inline constexpr Message<0> reportNotOwned{"属于另一个用户", "belongs to another user"};
inline constexpr Message<0> reportWritableByOthers{
    "同组或其他用户也可以写入（请执行 chmod go-w）",
    "can be written by its group or by other users (chmod go-w)"};
inline constexpr Message<0> reportSystemFile{"是/proc中的系统文件，不是报告",
                                             "is a file of /proc, not a report"};
// The second slot takes a cause such as csvOtherColumns or one of the refusals above.
inline constexpr Message<2> csvReportFile{"CSV报告文件“{}”：{}", "CSV report file \"{}\": {}"};
inline constexpr Message<0> csvOtherColumns{
    "第一行不是本程序记录的列名：其中是另一种CSV",
    "its first line is not the header of this program's records: a CSV of another form"};
// The first slot takes a name fit for showing: a connection string is redacted by the callers
// before it gets here.
inline constexpr Message<2> recordsDatabase{"记录数据库“{}”：{}", "records database \"{}\": {}"};
inline constexpr Message<0> onePostgresDatabase{"--db 最多只能有一个PostgreSQL数据库",
                                                "--db names one PostgreSQL database at most"};
// Used where DM_RECORD_DATABASES is not defined, by both the records command and the opening of a
// --db sink.
inline constexpr Message<0> databasesUnavailable{
    "本版本不支持记录数据库（--db）：Windows版没有SQLite和PostgreSQL",
    "this build keeps no records database (--db): the Windows build has neither SQLite nor "
    "PostgreSQL"};
inline constexpr Message<2> recordNotWritten{
    "记录没有写入“{}”（{}），生产线停止",
    "the record was not written to \"{}\" ({}); the line stops"};
inline constexpr Message<1> passwordOnCommandLine{
    "{}：连接字符串里的密码对本机其他用户可见；请改用PGPASSWORD或~/.pgpass",
    "{}: a password in the connection string shows to other users of this PC; use PGPASSWORD "
    "or ~/.pgpass instead"};
// The slots are the database and the reason; the database comes first in both languages.
inline constexpr Message<2> recordsBuffering{
    "{}不接受记录（{}）：记录暂存在本地缓冲中，连接恢复后发送",
    "{} takes no records ({}): they are kept in the local buffer and sent when it answers again"};
inline constexpr Message<2> recordsSent{"已把缓冲中的{}条记录发送到{}",
                                        "{} buffered records sent to {}"};
// The slots are the count, the buffer's path and the database. The last two are both texts, so
// swapping them would compile unnoticed.
inline constexpr Message<3> recordsStillBuffered{
    "{}条记录仍在缓冲“{}”中，下次连接{}时发送",
    "{} records are still in the buffer \"{}\", to be sent when {} answers again"};

}  // namespace dm::cli::message
