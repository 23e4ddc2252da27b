// Resource identifiers shared by dualmaster.rc and the code that loads them.
#pragma once

// The application icon; the lowest icon id, so Explorer shows it for the exe.
#define DM_APP_ICON 1
