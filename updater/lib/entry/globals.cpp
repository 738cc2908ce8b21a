/*
 * Holds the updater's process-wide state, zeroed before main runs.
 */
#include "globals.h"

extern "C" {
char gszVolume[32];
char gszUpdaterDir[256];
int gIsGroupUpdate;
int gIsNetInstall;
int gIsJunior;
char gszDevMtdPartition[16];
}
