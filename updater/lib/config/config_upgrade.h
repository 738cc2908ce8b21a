/* Configuration upgrade: the two step tables and the runner that walks them
 * at each start-up point for the build the device came from. */
#ifndef UPDT_CONFIG_UPGRADE_H
#define UPDT_CONFIG_UPGRADE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Start-up points at which the start-up scripts call "updater -c". */
typedef enum _tag_UPDT_CONFIG_EVENT {
    UPDT_EVENT_BEFORE_NETWORK_START = 1,
    UPDT_EVENT_BEFORE_SPACE_ASSEMBLE = 2,
    UPDT_EVENT_BEFORE_CORVD_START = 3,
    UPDT_EVENT_BEFORE_SERVICE_START = 4,
    UPDT_EVENT_ALL = 5, /* matches every row */
} UPDT_CONFIG_EVENT;

/* A step takes no arguments; a negative result is a failure, anything
 * else (0, or a positive count some steps give) is success. */
typedef int (*PFN_UPDT_CONFIG_STEP)(void);

/* One row of a step table. A row whose step is not in place yet keeps its
 * name and a NULL step; the runner passes over it. The end row has neither
 * name nor step (threshold 0, event UPDT_EVENT_ALL). */
typedef struct _tag_UPDT_CONFIG_STEP {
    unsigned int threshold;     /* highest previous build admitted; 0 = every build */
    PFN_UPDT_CONFIG_STEP pfnStep;
    UPDT_CONFIG_EVENT event;
    const char *szName;
} UPDT_CONFIG_STEP, *PUPDT_CONFIG_STEP;

/* The tables a walk uses: table 1 (configuration steps) and table 2
 * (migration steps, walked only when asked for). */
typedef struct _tag_UPDT_CONFIG_TABLES {
    const UPDT_CONFIG_STEP *pConfigSteps;
    const UPDT_CONFIG_STEP *pMigrationSteps;
} UPDT_CONFIG_TABLES, *PUPDT_CONFIG_TABLES;

extern const UPDT_CONFIG_STEP gUpdtConfigSteps[];    /* 78 rows and the end row */
extern const UPDT_CONFIG_STEP gUpdtMigrationSteps[]; /* 5 rows and the end row */
extern const UPDT_CONFIG_TABLES gUpdtConfigTables;   /* the two above */

/* Reads "buildnumber" from szVersionFile and walks the tables for the event
 * named szEvent ("before_network_start", "before_space_assemble",
 * "before_corvd_start", "before_service_start" or "all"); table 2 only when
 * blMigration is non-zero. 0 when no admitted step failed, else -1 (also for
 * bad parameters and an unreadable or zero build number).
 * pTables NULL means the device's own tables. */
/* What the walk of UPDTConfigUpgrade starts from: the event named szEvent and
 * the build number in szVersionFile. 0, or -1 after the syslog line with the
 * reason in szWhy (cbWhy bytes; szWhy may be NULL) for whoever gave them. */
int UPDTConfigUpgradeArgs(const char *szVersionFile, const char *szEvent, UPDT_CONFIG_EVENT *pEvent,
                          unsigned int *pPrevBuild, char *szWhy, size_t cbWhy);

int UPDTConfigUpgradeWith(const char *szVersionFile, const char *szEvent, int blMigration,
                          const UPDT_CONFIG_TABLES *pTables);
int UPDTConfigUpgrade(const char *szVersionFile, const char *szEvent, int blMigration);

/* Walks table 1, then table 2 when blMigration is set; a failing row never
 * stops the walk. 0 when no row gave -1, else -1. */
int UPDTRunConfigTablesWith(unsigned int prevBuild, UPDT_CONFIG_EVENT event, int blMigration,
                            const UPDT_CONFIG_TABLES *pTables);
int UPDTRunConfigTables(unsigned int prevBuild, UPDT_CONFIG_EVENT event, int blMigration);

/* Runs one row when it admits prevBuild and event: 0 (skipped, not in place,
 * or succeeded) or -1 (the step failed). */
int UPDTRunConfigStep(const UPDT_CONFIG_STEP *pRow, unsigned int prevBuild, UPDT_CONFIG_EVENT event);

#ifdef __cplusplus
}

/* Whether a row admits prevBuild and event: rows of threshold 0 on every
 * build, the others up to their threshold. Its step may still be missing. */
inline bool UPDTConfigRowAdmits(const UPDT_CONFIG_STEP &row, unsigned int prevBuild, UPDT_CONFIG_EVENT event)
{
    return (event == UPDT_EVENT_ALL || event == row.event) && (row.threshold == 0 || prevBuild <= row.threshold);
}
#endif
#endif
