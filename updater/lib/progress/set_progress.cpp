/*
 * Formats stage and value into one short record at the start of the progress file.
 */
#include <cstdio>

#include "progress.h"

extern "C" int UPDTSetProgress(char stage, int value)
{
    char record[32];
    // The file is not truncated, so the spaces blot out a longer earlier record: "P:9:" after
    // "P:100:" leaves no stray digits.
    snprintf(record, sizeof record, "%c:%d:      ", stage, value);
    return UPDTWriteStatusFile(SZF_UPDT_PROGRESS, record, 1);
}
