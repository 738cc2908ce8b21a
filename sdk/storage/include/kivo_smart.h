/* SMART and drive identity: the values and thresholds pages, temperatures,
 * serial number and firmware revision, raw-value decoding. */
#ifndef KIVO_SMART_H
#define KIVO_SMART_H

#ifdef __cplusplus
extern "C" {
#endif

/* Both page structures below must come to exactly this size, since they overlay the raw page. For
   the values page that is 2 + 30 * 12 + 149 + 1 = 512 bytes. */
#define SMART_PAGE_SIZE 512
#define SMART_ATTR_COUNT 30
#define SMART_ATTR_SIZE 12
/* This and the next are attribute ids to compare with the id field, not positions: the table has
   30 entries, so 194 can never index it. */
#define SMART_ATTR_TEMPERATURE 194
#define SMART_ATTR_AIRFLOW_TEMPERATURE 190

/* Command codes of a SMART command interface. */
enum {
    SMART_CMD_ENABLE = 0,
    SMART_CMD_READ_VALUES = 1,
    SMART_CMD_READ_THRESHOLDS = 2,
    SMART_CMD_READ_LOG = 3,
    SMART_CMD_CHECK_POWER_MODE = 4,
    SMART_CMD_IDLE = 5,
    SMART_CMD_STANDBY = 6,
    SMART_CMD_IDENTIFY = 7,
    SMART_CMD_PIDENTIFY = 8,
    SMART_CMD_PROBE = 9,
    SMART_CMD_SCSI_INQUIRY = 10,
    SMART_CMD_SCSI_SERIAL = 11,
    /* The codes are not contiguous (12 to 14, 16 and 17 are unassigned), so they cannot index a
       dense table. */
    SMART_CMD_SCSI_TEMPERATURE = 15,
    SMART_CMD_SCSI_MODE_SELECT = 18,
    SMART_CMD_SCSI_MODE_SENSE_CURRENT = 19,
    SMART_CMD_SCSI_MODE_SENSE_CHANGEABLE = 20
};

/* Device kinds of SmartDeviceTypeGet. */
enum { SMART_DEV_ATA = 0, SMART_DEV_SAT = 1, SMART_DEV_SAS = 2 };

/* The four command functions below share this signature, so code holding such a pointer can send a
   SMART_CMD_* code without knowing the transport. */
typedef int (*SMART_COMMAND_INTERFACE)(int fd, int command, char *pBuf);

/* One 12-byte attribute entry of the values page, as the disk sends it
 * (flags converted to host order by SmartValuesRead). */
typedef struct _tag_SMART_ATTRIBUTE {
    unsigned char id;
    /* Packing keeps this at odd offset 1. With natural alignment an entry would grow from 12 to 14
       bytes and each later entry would be read from the wrong place. */
    unsigned short flags;
    unsigned char current;
    unsigned char worst;
    /* Six bytes match no integer type, hence the long long results of the raw-value parsers: 48
       bits reach at most 281474976710655, 15 digits. */
    unsigned char raw[6];
    unsigned char reserved;
} __attribute__((packed)) SMART_ATTRIBUTE, *PSMART_ATTRIBUTE;

/* The 512-byte values page. */
typedef struct _tag_SMART_VALUES {
    unsigned short revision;
    /* Entry i starts at byte 2 + 12 * i, so the last one, 29, covers bytes 350 to 361. */
    SMART_ATTRIBUTE rgAttr[SMART_ATTR_COUNT];
    unsigned char offlineStatus;
    unsigned char selfTestStatus;
    unsigned short offlineTime;     /* bytes 364-365 */
    unsigned char vendor1;
    unsigned char offlineCapability;
    unsigned short smartCapability; /* bytes 368-369 */
    /* Fills bytes 370 to 510, which puts the checksum on the last byte, 511; a field carved out of
       it must shrink it by the same amount. */
    unsigned char rgReserved[141];
    /* Chosen so that all 512 bytes add up to 0 modulo 256: if the others sum to 0x1234, this is
       0xCC. */
    unsigned char checksum;
} __attribute__((packed)) SMART_VALUES, *PSMART_VALUES;

typedef struct _tag_SMART_THRESHOLD {
    unsigned char id;
    unsigned char threshold;
    /* Pads the entry to the 12-byte stride of SMART_ATTRIBUTE. */
    unsigned char rgReserved[10];
} __attribute__((packed)) SMART_THRESHOLD, *PSMART_THRESHOLD;

typedef struct _tag_SMART_THRESHOLDS {
    unsigned short revision;
    SMART_THRESHOLD rgThres[SMART_ATTR_COUNT];
    unsigned char rgReserved[149];
    unsigned char checksum;
} __attribute__((packed)) SMART_THRESHOLDS, *PSMART_THRESHOLDS;

int SmartDeviceTypeGet(const char *szDev);
SMART_COMMAND_INTERFACE SmartCommandInterfaceGet(const char *szDev);
int ata_command_interface(int fd, int command, char *pBuf);
int sat_command_interface(int fd, int command, char *pBuf);
int marvell_command_interface(int fd, int command, char *pBuf);
int sas_command_interface(int fd, int command, char *pBuf);

int SmartEnable(const char *szDev, int fd);
int ScsiSmartEnable(int fd, SMART_COMMAND_INTERFACE pfnCmd);
int SmartValuesRead(const char *szDev, int fd, PSMART_VALUES pValues);
int SmartThresholdsRead(const char *szDev, int fd, PSMART_THRESHOLDS pThres);
/* pThres may be NULL. */
int SmartDataRead(const char *szDev, PSMART_VALUES pValues, PSMART_THRESHOLDS pThres);
int SmartTemperatureGet(const SMART_VALUES *pValues);
int SmartAirflowTemperatureGet(const SMART_VALUES *pValues);

int SmartFirmAndSerialRead(const char *szDev, char *szFirm, int cbFirm, char *szSerial, int cbSerial);
int AtaSmartFirmAndSerialRead(SMART_COMMAND_INTERFACE pfnCmd, const char *szDev, int fd,
                              char *szFirm, int cbFirm, char *szSerial, int cbSerial);
int SasSmartFirmAndSerialRead(SMART_COMMAND_INTERFACE pfnCmd, const char *szDev, int fd,
                              char *szFirm, int cbFirm, char *szSerial, int cbSerial);

/* The raw value of an entry; its decimal text written to szBuf (>= 32 bytes). */
long long SmartAttribRawValueParse(char *szBuf, const SMART_ATTRIBUTE *pAttr);
long long SmartAttribRawValueParseByFormat(char *szBuf, const SMART_ATTRIBUTE *pAttr,
                                           const char *szFormat);

#ifdef __cplusplus
}
#endif
#endif
