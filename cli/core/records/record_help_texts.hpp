/*
 * Holds the help wording for the record options and the records command, each as a pair of Chinese
 * and then English text. All are constants without slots, so they are shown as they stand. Several
 * repeat facts that the code decides elsewhere, such as defaults and accepted words, and must be
 * changed together with it.
 */
#pragma once

// The help's words for the records' options and the records command; see
// command_line/help_texts.hpp.

#include "language/message_format.hpp"

namespace dm::cli::help {

// The default is what hostName() gives in station_records.cpp, used by openRecorder when no
// station is set.
inline constexpr Message<0> station{"记录中的工位名（默认为主机名）",
                                    "the station's name in the records (default: the host name)"};
inline constexpr Message<0> operatorName{"记录中的操作员", "the operator in the records"};
inline constexpr Message<0> reportCsv{"每台仪表追加一行CSV到这个文件",
                                      "append one CSV line per instrument to this file"};
// Adjacent literals are joined without a separator, so the space at the end of a piece is part of
// the sentence.
inline constexpr Message<0> database{
    "把记录写入数据库：SQLite文件，或 postgresql://…（密码请用PGPASSWORD或~/.pgpass）；"
    "Windows版没有此选项",
    "keep the records in a database: an SQLite file, or postgresql://... (a password through "
    "PGPASSWORD or ~/.pgpass); not in the Windows build"};
// The path repeats defaultBufferPath() in station_records.cpp for the case where XDG_STATE_HOME
// holds no absolute path.
inline constexpr Message<0> databaseBuffer{
    "PostgreSQL连不上时暂存记录的SQLite文件（默认 "
    "~/.local/state/dualmaster/records-buffer.sqlite）",
    "the SQLite file records wait in while PostgreSQL cannot be reached (default "
    "~/.local/state/dualmaster/records-buffer.sqlite)"};
inline constexpr Message<0> recordsCommand{"列出、筛选记录数据库中的记录，或导出为CSV",
                                           "list, filter or export as CSV the records of a "
                                           "database"};
inline constexpr Message<0> recordsDatabase{"记录数据库：SQLite文件或 postgresql://…",
                                            "the records database: an SQLite file or "
                                            "postgresql://..."};
inline constexpr Message<0> recordsStation{"只列出这个工位的记录", "only this station's records"};
// The start is included and the end given by `until` is not, so ranges can be joined without
// overlap: since 2026-12-21 until 2026-12-22 is one whole day.
inline constexpr Message<0> since{"只列出此时刻（UTC）及以后开始的记录",
                                  "only records started at or after this time (UTC)"};
inline constexpr Message<0> until{"只列出此时刻（UTC）以前开始的记录",
                                  "only records started before this time (UTC)"};
// The three words stay untranslated in the Chinese text because they are the values stored in the
// records; see resultOf in instrument_record.cpp.
inline constexpr Message<0> result{"只列出此结果的记录：ok、failed 或 interrupted",
                                   "only records of this result: ok, failed or interrupted"};
inline constexpr Message<0> csv{"以CSV输出（与 --report-csv 同列）",
                                "print CSV (the columns of --report-csv)"};

inline constexpr Message<0> nameValue{"名称", "NAME"};
inline constexpr Message<0> databaseValue{"数据库", "DATABASE"};
inline constexpr Message<0> timeValue{"时刻", "TIME"};
inline constexpr Message<0> resultValue{"结果", "RESULT"};

}  // namespace dm::cli::help
