/* Operations the stored-password steps share with one another (and the
 * tests). C++ only. */
#pragma once

extern "C" {

/* One key of the sections of a section file from the old scrambled form to
 * the current stored form: 0 (converted, or nothing to convert), -1. */
int StrCryptUpdateFileSecKey(const char* szFile, const char* szSec, const char* szKey);

/* A stored pass code (Base64 of scrambled bytes, cbPass characters) in the
 * current form. On success *pszOut points into the Base64 encoder's one
 * buffer: valid until the next encoding. 0 / -1. */
int UpdateEncryptPassCode(const char* szPass, int cbPass, char** pszOut);

/* The pass code stores; UpdateNetBkp runs them and ignores their results. */
int UpdateNetbkpConf(void);
int UpdateS3NetbkpConf(void);
int UpdateMySQLPass(void);
void UpdateRsyncSecrets(void);
}
